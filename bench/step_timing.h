// SPDX-License-Identifier: GPL-3.0-or-later
// What the window benchmarks share: an application that times every step the
// GUI thread takes, and the generator of a big folder of varied entries.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara::bench {

// Times every top-level event delivery: each one is a step the GUI thread
// takes without coming back to its event loop.
class TimingApp : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        const double ms = t.nsecsElapsed() / 1e6;
        if (recording) {
            ++steps;
            if (ms > longest) {
                longest = ms;
                longestType = event->type();
            }
            top.push_back({ms, event->type()});
            std::sort(top.begin(), top.end(), [](auto& a, auto& b) { return a.first > b.first; });
            if (top.size() > 3) top.pop_back();
            if (ms > 50) ++over50;
            if (ms > 16) ++over16;
        }
        if (afterStep) afterStep(event->type());
        return r;
    }

    bool recording = false;
    double longest = 0;
    QEvent::Type longestType = QEvent::None;
    long steps = 0, over50 = 0, over16 = 0;
    std::function<void(QEvent::Type)> afterStep;
    std::vector<std::pair<double, QEvent::Type>> top;  // the three longest steps

    void reset() {
        longest = 0;
        longestType = QEvent::None;
        steps = over50 = over16 = 0;
        top.clear();
    }

  private:
    int depth_ = 0;
};

inline const char* stepName(QEvent::Type t) {
    switch (t) {
        case QEvent::MetaCall:
            return "queued call";
        case QEvent::User:
            return "model step";
        case QEvent::UpdateRequest:
            return "repaint";
        case QEvent::Paint:
            return "paint";
        case QEvent::LayoutRequest:
            return "layout";
        case QEvent::Timer:
            return "timer";
        default:
            return "other";
    }
}

inline bool writeSmall(const std::string& path, int bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static const std::string data(8192, 'k');
    bool ok = ::write(fd, data.data(), static_cast<size_t>(bytes)) == bytes;
    return ::close(fd) == 0 && ok;
}

// Fills dir (made when missing) with `entries` children, `folders` of them
// sub-folders holding a few files, the rest files of varied small sizes.
inline bool generate(const std::string& dir, int entries, int folders) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    for (int i = 0; i < entries; ++i) {
        char name[64];
        if (i < folders) {
            std::snprintf(name, sizeof name, "/folder-%06d", i);
            const std::string sub = dir + name;
            if (::mkdir(sub.c_str(), 0755) != 0) return false;
            for (int j = 0; j <= i % 4; ++j)
                if (!writeSmall(sub + "/f" + std::to_string(j), 100 + (i * 37 + j) % 8000))
                    return false;
        } else {
            std::snprintf(name, sizeof name, "/file-%06d.dat", i);
            // Half empty, half a few bytes to a few KB: varied sizes, small disk use.
            if (!writeSmall(dir + name, i % 2 ? 0 : (i * 131) % 8192)) return false;
        }
    }
    return true;
}

}  // namespace kelvara::bench
