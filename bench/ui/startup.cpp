// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the window as a user meets it: milliseconds from the launch of
// the process to the first painted window, and to the end of the start-up
// scan, over the home the environment names (bench/startup_bench.sh points
// it at a generated fixture home). Prints the figures; asserts nothing.
#include <QApplication>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/kelvara_app.h"
#include "ui/main_window.h"

using namespace kelvara;

namespace {

// Seconds since boot, now and when this process started (/proc, so the time
// before main runs, loading libraries included, is counted).
double uptimeNow() {
    std::ifstream in("/proc/uptime");
    double up = 0;
    in >> up;
    return up;
}

double processStart() {
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    // The command's name is in parentheses and may hold spaces: count
    // fields after its closing one. starttime is field 22.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22 && rest >> field; ++i) {
    }
    unsigned long long ticks = 0;
    rest >> ticks;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class FirstPaint : public QObject {
  public:
    double at = -1;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at < 0) {
            at = uptimeNow();
            // A mark in the system calls for bench/gui_thread_io.sh: what
            // follows on this thread is after start-up.
            std::fputs("kelvara_startup: first paint\n", stderr);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const double started = processStart();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    int result = 0;
    double scanned = -1;
    FirstPaint paint;
    {
        KelvaraApp kelvara(AppModel::Config::forThisMachine(FlavourServices::forThisProcess()));
        kelvara.window().installEventFilter(&paint);
        AppModel& model = kelvara.model();
        QObject::connect(&model, &AppModel::tasksIdle, [&] {
            if (paint.at < 0 || model.scanningCount() != 0) return;
            scanned = uptimeNow();
            app.quit();
        });
        // A home with nothing to measure ends at once.
        QTimer::singleShot(60000, &app, &QApplication::quit);
        kelvara.show();
        result = app.exec();
    }
    AppModel::waitForBackgroundTasks(10000);
    std::printf("first painted window: %.0f ms after launch\n", (paint.at - started) * 1000);
    std::printf("start-up scan ended:  %.0f ms after launch\n", (scanned - started) * 1000);
    return scanned < 0 ? 1 : result;
}
