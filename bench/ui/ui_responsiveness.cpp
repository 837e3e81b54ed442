// SPDX-License-Identifier: GPL-3.0-or-later
// Measures how quickly the window repaints while 30 categories scan real
// trees: every 20 ms it asks the sidebar to repaint and records how long the
// paint took to arrive, and how late each timer tick came (a blocked GUI
// thread shows as both). Prints the figures; asserts nothing.
//
//   kelvara_ui_responsiveness [files-per-category] [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/main_window.h"
#include "ui/sidebar_view.h"

using namespace kelvara;

namespace {

void makeTree(const std::string& root, int files) {
    mkdir(root.c_str(), 0755);
    const int perDir = 100;
    for (int d = 0; d * perDir < files; ++d) {
        const std::string dir = root + "/d" + std::to_string(d);
        mkdir(dir.c_str(), 0755);
        for (int f = 0; f < perDir && d * perDir + f < files; ++f) {
            const std::string path = dir + "/f" + std::to_string(f);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) continue;
            const char byte = 'x';
            (void)!write(fd, &byte, 1);
            close(fd);
        }
    }
}

void removeTree(const std::string& path) {
    const std::string cmd = "rm -rf '" + path + "'";
    (void)!system(cmd.c_str());
}

struct Stats {
    std::vector<double> values;
    double percentile(double p) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
    }
    double max() { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

class PaintProbe : public QObject {
  public:
    QElapsedTimer clock;
    qint64 askedAt = -1;
    Stats latency;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && askedAt >= 0) {
            latency.values.push_back(double(clock.nsecsElapsed() - askedAt) / 1e6);
            askedAt = -1;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int files = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QApplication app(argc, argv);
    setUpApplication(app);

    char tmpl[] = "/tmp/kelvara-ui-bench-XXXXXX";
    const std::string base = mkdtemp(tmpl);
    const char* groups[] = {
        "キャッシュ", "ログ", "Xcode / シミュレータ", "開発ツール", "アプリ / ユーザーデータ",
        "システム"};
    std::vector<CleanCategory> categories;
    for (int i = 0; i < 30; ++i) {
        const std::string root = base + "/c" + std::to_string(i);
        makeTree(root, files);
        CleanCategory c;
        c.id = "bench_" + std::to_string(i);
        c.group = groups[i % 6];
        c.name = "カテゴリ " + std::to_string(i);
        c.icon = "folder";
        c.risk = Risk(i % 3);
        c.kind = CategoryKind::folders;
        c.patterns = {root};
        c.scanOnLaunch = true;
        c.quickClean = i % 4 == 0;
        categories.push_back(c);
    }
    std::printf("tree: 30 categories x %d files in %s\n", files, base.c_str());

    AppModel::Config config;
    config.home = base;
    config.categories = categories;
    config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1'000'000'000'000, 1, 1}); };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    int result = 0;
    {
        AppModel model(std::move(config));
        MainWindow window(&model);
        window.resize(1180, 760);

        PaintProbe probe;
        probe.clock.start();
        QWidget* target = window.sidebar()->list()->viewport();
        target->installEventFilter(&probe);

        Stats tickLate;
        qint64 lastTick = -1;
        QTimer ask;
        ask.setInterval(20);
        ask.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ask, &QTimer::timeout, [&] {
            const qint64 now = probe.clock.nsecsElapsed();
            if (lastTick >= 0)
                tickLate.values.push_back(std::max(0.0, double(now - lastTick) / 1e6 - 20));
            lastTick = now;
            if (probe.askedAt < 0) probe.askedAt = now;
            target->update();
        });

        int round = 0;
        QElapsedTimer scanClock;
        QObject::connect(&model, &AppModel::tasksIdle, [&] {
            std::printf("round %d: scans took %.0f ms\n", round + 1, double(scanClock.elapsed()));
            if (++round >= rounds) {
                app.quit();
                return;
            }
            scanClock.restart();
            model.scanAll();
        });
        window.show();  // starts the start-up scan on the next turn of the loop
        // Measure from that turn on: the first layout and paint of the whole
        // window (fonts, icons) are start-up, not scanning.
        QTimer::singleShot(0, [&] {
            scanClock.start();
            ask.start();
        });
        result = app.exec();

        std::printf(
            "repaint latency (update -> paint), %zu samples: median %.2f ms, p95 %.2f ms, "
            "max %.2f ms\n",
            probe.latency.values.size(), probe.latency.percentile(0.5),
            probe.latency.percentile(0.95), probe.latency.max());
        std::printf("timer lateness (20 ms ticks): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    tickLate.percentile(0.5), tickLate.percentile(0.95), tickLate.max());
    }
    AppModel::waitForBackgroundTasks(10000);
    removeTree(base);
    return result;
}
