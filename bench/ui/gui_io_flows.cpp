// SPDX-License-Identifier: GPL-3.0-or-later
// The window over the home the environment names, driven through what a
// user does after start-up: the start-up scan, a rescan of everything
// (すべて再スキャン, Ctrl+R), opening a category, moving its first row to the
// Trash through the confirmation and closing the notice. Each stage is
// marked on standard error ("kelvara_gui_io: NAME"), so that
// bench/gui_thread_io.sh can count the GUI thread's file-system calls in
// each. Prints what it did; asserts nothing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/kelvara_app.h"
#include "ui/main_window.h"

using namespace kelvara;

namespace {

void mark(const char* stage) {
    std::fprintf(stderr, "kelvara_gui_io: %s\n", stage);
    std::fflush(stderr);
}

class FirstPaint : public QObject {
  public:
    bool painted = false;
    std::function<void()> then;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            mark("first paint");
            if (then) QTimer::singleShot(0, then);
        }
        return false;
    }
};

// Calls `then` once the model has no task left and `ready` holds, looking
// again whenever a task ends and every 50 ms.
void whenIdle(AppModel& model, std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(&model);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, &model, [&model, timer, ready, then] {
        if (model.hasRunningTasks() || model.scanningCount() != 0 || !ready()) return;
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start();
}

// Clicks the button named `name` of the window's open dialog, if any.
bool clickInDialog(QWidget& window, const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == &window) continue;
        if (auto* b = w->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
            b->click();
            return true;
        }
    }
    for (auto* b : window.findChildren<QAbstractButton*>(QString::fromLatin1(name)))
        if (b->isVisible()) {
            b->click();
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    int result = 1;
    FirstPaint paint;
    {
        KelvaraApp kelvara(AppModel::Config::forThisMachine(FlavourServices::forThisProcess()));
        MainWindow& window = kelvara.window();
        window.installEventFilter(&paint);
        AppModel& model = kelvara.model();
        std::string chosen, trashed;

        auto finish = [&] {
            mark("end");
            result = 0;
            app.quit();
        };
        auto closeNotice = [&] {
            mark("notice");
            clickInDialog(window, "noticeOk");
            QTimer::singleShot(200, &app, finish);
        };
        auto confirm = [&] {
            mark("confirmed");
            if (!clickInDialog(window, "confirmDestructive")) {
                std::fprintf(stderr, "kelvara_gui_io: no confirmation to accept\n");
                app.quit();
                return;
            }
            whenIdle(
                model, [&] { return model.notice().has_value(); }, closeNotice);
        };
        auto trashFirstRow = [&] {
            mark("delete");
            trashed = model.entries().front().path;
            model.setEntrySelection({trashed});
            model.confirmDelete(model.entrySelectionList(), false);
            whenIdle(
                model, [&] { return model.pendingAction().has_value(); },
                [&] { QTimer::singleShot(100, &app, confirm); });
        };
        auto openCategory = [&] {
            mark("open category");
            // The largest measured folder row that holds something.
            std::int64_t best = 0;
            for (const auto& [id, st] : model.states()) {
                const CleanCategory* c = nullptr;
                for (const auto& k : model.categories())
                    if (k.id == id) c = &k;
                if (!c || c->kind != CategoryKind::folders || c->risk != Risk::safe ||
                    st.status != CategoryState::Status::done || st.bytes <= best ||
                    model.profile().isTrash(id))
                    continue;
                best = st.bytes;
                chosen = id;
            }
            if (chosen.empty()) {
                std::fprintf(stderr, "kelvara_gui_io: nothing to open\n");
                app.quit();
                return;
            }
            model.setSelectedID(chosen);
            whenIdle(
                model, [&] { return !model.entriesLoading() && !model.entries().empty(); },
                [&] { QTimer::singleShot(100, &app, trashFirstRow); });
        };
        auto rescan = [&] {
            mark("rescan");
            QAction* all = window.findChild<QAction*>(QStringLiteral("rescanAllMenuAction"));
            if (all) all->trigger();
            whenIdle(
                model, [] { return true; }, [&] { QTimer::singleShot(100, &app, openCategory); });
        };
        paint.then = [&] {
            whenIdle(
                model, [] { return true; }, [&] { QTimer::singleShot(100, &app, rescan); });
        };
        QTimer::singleShot(120000, &app, &QApplication::quit);
        kelvara.show();
        app.exec();
        std::printf("opened %s, moved to the Trash: %s\n", chosen.c_str(), trashed.c_str());
    }
    AppModel::waitForBackgroundTasks(10000);
    return result;
}
