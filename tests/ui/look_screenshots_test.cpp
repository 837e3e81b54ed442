// SPDX-License-Identifier: GPL-3.0-or-later
// The window in the looks of other desktops: a dark theme (the dark palette
// and icon theme) over the overview and a category screen, and twice the
// pixel density (QT_SCALE_FACTOR=2, in a child run of this program). The
// pictures go to build/screenshots/ (dark_overview.png, dark_category.png,
// scale2x_overview.png, scale2x_category.png).
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "fixtures/fake_home.h"
#include "model/app_model.h"
#include "ui/browser/view_switch.h"
#include "ui/components/style.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::waitFor;

struct Shots {
    fixtures::TempDir dir{"kelvara-look"};
    fixtures::FakeHome fake;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;

    Shots() {
        fixtures::FakeHomeOptions options;
        options.maxFileSize = 64 * 1024;
        fake = fixtures::makeFakeHome(dir.path(), options);
        AppModel::Config config;
        config.home = fake.home;
        config.categories = fake.categories();
        config.diskProbe = [] {
            return std::optional<DiskInfo>(
                DiskInfo{994'662'584'320, 412'316'860'416, 498'216'206'336});
        };
        config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        config.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(config));
        model->addLog("ゴミ箱を空にしました (1.2 GB)", false);
        model->addLog("3 項目を削除できませんでした (アクセス権)", true);
    }
    ~Shots() {
        window.reset();
        model.reset();
        AppModel::waitForBackgroundTasks(10000);
    }

    // The window over the measured home, on the overview.
    bool open() {
        window = std::make_unique<MainWindow>(model.get());
        window->resize(1180, 760);
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) &&
               waitFor([&] { return !model->hasRunningTasks(); }, 60000) &&
               waitFor([&] { return window->sidebar()->footer()->scanningCount() == 0; }) &&
               waitFor([&] {
                   return !window->findChildren<QWidget*>(QStringLiteral("biggestRow")).isEmpty();
               });
    }
    // A measured category of folders, its rows listed.
    bool showCategory() {
        for (const CleanCategory& c : model->categories()) {
            if (c.kind != CategoryKind::folders || model->state(c.id).bytes == 0) continue;
            model->setSelectedID(c.id);
            return waitFor([&] { return !model->entriesLoading() && !model->entries().empty(); }) &&
                   waitFor([&] { return !model->hasRunningTasks(); }, 60000);
        }
        return false;
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    }
};

// How much of a picture is light: the share of pixels brighter than 80 %.
double lightShare(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int light = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) light += qGray(img.pixel(x, y)) > 204;
    return double(light) / double(img.width() * img.height());
}

TEST(LookScreenshots, DarkThemeLeavesNoLightPanelAndKeepsTintsReadable) {
    const fixtures::ScopedLook dark(true);
    Shots s;
    ASSERT_TRUE(s.open());
    s.settle();
    const QImage overview = s.window->grab().toImage();
    ASSERT_TRUE(overview.save(fixtures::shotPath("dark_overview.png")));
    // Every panel takes the dark palette: what is light is text and marks.
    EXPECT_LT(lightShare(overview), 0.06);
    // The risk colours stand out from the dark window.
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (Risk risk : {Risk::safe, Risk::caution, Risk::danger})
        EXPECT_GE(Style::contrastRatio(Style::riskColor(risk), window), 3.0);

    ASSERT_TRUE(s.showCategory());
    s.settle();
    const QImage category = s.window->grab().toImage();
    ASSERT_TRUE(category.save(fixtures::shotPath("dark_category.png")));
    EXPECT_LT(lightShare(category), 0.06);
}

TEST(LookScreenshots, TwiceThePixelDensityDrawsEverySymbolAtIt) {
    if (!fixtures::inTestChild()) {
        const fixtures::ProgramResult r = fixtures::runTestInChild({{"QT_SCALE_FACTOR", "2"}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
        return;
    }
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
    Shots s;
    ASSERT_TRUE(s.open());
    s.settle();
    auto checkSymbols = [&](int atLeast) {
        int symbols = 0;
        for (QLabel* l : s.window->findChildren<QLabel*>()) {
            if (!l->isVisible() || l->pixmap().isNull()) continue;
            const QPixmap pm = l->pixmap();
            EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0) << l->objectName().toStdString();
            // Drawn at the density, and no larger than its label.
            EXPECT_LE(pm.deviceIndependentSize().width(), l->width());
            ++symbols;
        }
        EXPECT_GE(symbols, atLeast);
    };
    checkSymbols(5);  // the cards' symbols, the access banner's
    const QPixmap overview = s.window->grab();
    EXPECT_DOUBLE_EQ(overview.devicePixelRatio(), 2.0);
    EXPECT_EQ(overview.width(), 2 * s.window->width());
    ASSERT_TRUE(overview.save(fixtures::shotPath("scale2x_overview.png")));

    ASSERT_TRUE(s.showCategory());
    s.settle();
    checkSymbols(1);  // the category's own
    ASSERT_TRUE(s.window->grab().save(fixtures::shotPath("scale2x_category.png")));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// The list/map switch shows which half is chosen in a dark theme as in a
// light one: the checked button's face stands apart from the other's (a
// contrast of at least 1.5 : 1 between their fills), and so does its text
// from its face. The pictures: view_switch_dark.png, view_switch_light.png.
TEST(LookScreenshots, TheViewSwitchShowsItsChoiceInDarkAndLightThemes) {
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const fixtures::ScopedLook look(dark);
        QWidget holder;
        ViewSwitchAction action;
        QWidget* box = action.requestWidget(&holder);
        ASSERT_NE(box, nullptr);
        holder.resize(box->sizeHint() + QSize(8, 8));
        box->move(4, 4);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        QApplication::processEvents();
        auto* list = box->findChild<QToolButton*>(QStringLiteral("listViewButton"));
        auto* map = box->findChild<QToolButton*>(QStringLiteral("mapViewButton"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(list->isChecked());
        ASSERT_FALSE(map->isChecked());
        ASSERT_TRUE(box->grab().save(
            fixtures::shotPath(dark ? "view_switch_dark.png" : "view_switch_light.png")));
        // A face's colour: the commonest one of its picture (text and edge
        // are a small part of it).
        auto face = [](QToolButton* b) {
            const QImage img = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
            std::map<QRgb, int> seen;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) ++seen[img.pixel(x, y)];
            return QColor(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first);
        };
        const QColor checked = face(list), unchecked = face(map);
        EXPECT_GE(Style::contrastRatio(checked, unchecked), 1.5)
            << checked.name().toStdString() << " / " << unchecked.name().toStdString();
        EXPECT_GE(Style::contrastRatio(list->palette().color(QPalette::HighlightedText), checked),
                  3.0);
        // Choosing the map moves the fill.
        map->click();
        QApplication::processEvents();
        EXPECT_TRUE(action.showsMap());
        EXPECT_GE(Style::contrastRatio(face(map), face(list)), 1.5);
        EXPECT_EQ(face(map), checked);
    }
}

}  // namespace
}  // namespace kelvara
