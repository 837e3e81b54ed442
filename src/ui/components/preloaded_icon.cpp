// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/preloaded_icon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace kelvara::PreloadedIcon {

namespace {

struct Drawing {
    int side;  // points
    int scale;
    QIcon::State state;
    QPixmap pixmap;  // side * scale device pixels
};

class Engine : public QIconEngine {
  public:
    Engine(std::vector<Drawing> drawings, QList<QSize> offSizes, QList<QSize> onSizes)
        : drawings_(std::move(drawings)),
          offSizes_(std::move(offSizes)),
          onSizes_(std::move(onSizes)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size() * dpr, dpr, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, 1.0, mode, state);
    }

    // `size` in device pixels here.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return render(size, std::max<qreal>(scale, 1.0), mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State state) override {
        return state == QIcon::On ? onSizes_ : offSizes_;
    }

    QIconEngine* clone() const override { return new Engine(drawings_, offSizes_, onSizes_); }
    QString key() const override { return QStringLiteral("KelvaraPreloadedIcon"); }
    bool isNull() override { return drawings_.empty(); }

  private:
    // The drawing made for this size at this density, else the smallest one
    // at least as large (else the largest), scaled.
    QPixmap render(const QSize& device, qreal dpr, QIcon::Mode mode, QIcon::State state) const {
        if (device.isEmpty() || drawings_.empty()) return QPixmap();
        const int wanted = std::max(device.width(), device.height());
        const int scale = std::clamp(int(std::lround(dpr)), 1, 3);
        const bool ownState = std::any_of(drawings_.begin(), drawings_.end(),
                                          [state](const Drawing& d) { return d.state == state; });
        // Drawings made for this size in points come first: a theme draws
        // its small sizes apart.
        const int points = std::max(1, int(std::lround(wanted / dpr)));
        const bool ownSide = std::any_of(drawings_.begin(), drawings_.end(), [&](const Drawing& d) {
            return (!ownState || d.state == state) && d.side == points;
        });
        const Drawing* exact = nullptr;
        const Drawing* larger = nullptr;  // the smallest at least as large
        const Drawing* largest = nullptr;
        for (const Drawing& d : drawings_) {
            if ((ownState && d.state != state) || (ownSide && d.side != points)) continue;
            const int have = d.side * d.scale;
            if (have == wanted && d.scale == scale) exact = &d;
            if (have >= wanted && (!larger || have < larger->side * larger->scale)) larger = &d;
            if (!largest || have > largest->side * largest->scale) largest = &d;
        }
        const Drawing* best = exact ? exact : larger ? larger : largest;
        QPixmap pm = best->pixmap;
        if (pm.size() != device)
            pm = pm.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption opt;
            opt.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &opt);
        }
        pm.setDevicePixelRatio(dpr);
        return pm;
    }

    std::vector<Drawing> drawings_;
    QList<QSize> offSizes_, onSizes_;
};

}  // namespace

QIcon of(const QIcon& source, const QList<int>& sides, const QList<int>& scales) {
    if (source.isNull()) return QIcon();
    std::vector<Drawing> drawings;
    const QList<QSize> off = source.availableSizes(QIcon::Normal, QIcon::Off);
    const QList<QSize> on = source.availableSizes(QIcon::Normal, QIcon::On);
    for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
        // An icon with no drawing of its own for "on" draws "off" there.
        if (state == QIcon::On && on == off) continue;
        for (const int side : sides)
            for (const int scale : scales) {
                if (scale < 1 || scale > 3 ||
                    std::any_of(drawings.begin(), drawings.end(), [&](const Drawing& d) {
                        return d.side == side && d.scale == scale && d.state == state;
                    }))
                    continue;
                QPixmap pm = source.pixmap(QSize(side, side), qreal(scale), QIcon::Normal, state);
                if (pm.isNull()) continue;
                pm.setDevicePixelRatio(1.0);
                drawings.push_back({side, scale, state, std::move(pm)});
            }
    }
    if (drawings.empty()) return QIcon();
    return QIcon(new Engine(std::move(drawings), off, on));
}

int screenScale() {
    qreal most = 1.0;
    for (const QScreen* s : QGuiApplication::screens())
        most = std::max(most, s->devicePixelRatio());
    return std::clamp(int(std::ceil(most)), 1, 3);
}

}  // namespace kelvara::PreloadedIcon
