// SPDX-License-Identifier: GPL-3.0-or-later
// Flows benchmark: drives the model and the category screen (offscreen, with
// the confirmation dialogs and the busy overlay) over a generated category
// of many entries through every flow that touches them all: opening it,
// selecting every row, confirming and running a deletion to the Trash and
// for good, emptying the Trash, the quick clean, the administrator retry
// and the folder map. For each flow it prints the longest step the GUI
// thread took and the flow's total time. Never part of the test run.
//
//   kelvara_flows_bench [entries] [folders]   (defaults 100000 and 2000)
//
// FLOW_TIMEOUT_MS (default 600000) ends a flow that never finishes; TRASH=0
// leaves out the move of every entry to the Trash and emptying it; KEEP=1
// keeps the temporary folder.
//
// Everything lives in a fresh temporary folder: the home, the category, the
// Trash (XDG_DATA_HOME points there) and a stand-in for the administrator
// prompt; the real home and Trash are never touched.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../step_timing.h"
#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/treemap_view.h"
#include "ui/busy_overlay.h"
#include "ui/category_detail_view.h"
#include "ui/dialog_presenter.h"

using namespace kelvara;

namespace {

struct Row {
    std::string flow;
    double longest = 0;
    QEvent::Type longestType = QEvent::None;
    long steps = 0, over16 = 0;
    double totalMs = 0;
    bool finished = true;
};

void removeTree(const std::string& root) {
    nftw(
        root.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 64,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    char tmpl[] = "/tmp/kelvara-flows-bench-XXXXXX";
    const char* base = mkdtemp(tmpl);
    if (!base) return 1;
    const std::string root = base;
    const std::string home = root + "/home", data = root + "/data", cat = root + "/cat",
                      runtime = root + "/runtime", trashDir = data + "/Trash";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(data.c_str(), 0755);
    ::mkdir(runtime.c_str(), 0700);
    qputenv("HOME", QByteArray::fromStdString(home));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));

    // The administrator prompt's stand-in runs the command line as this user.
    const std::string pkexec = root + "/pkexec";
    {
        std::ofstream out(pkexec);
        out << "#!/bin/sh\nexec \"$@\"\n";
    }
    ::chmod(pkexec.c_str(), 0755);

    bench::TimingApp app(argc, argv);
    setUpApplication(app);

    CleanCategory category;
    category.id = "bench";
    category.group = "bench";
    category.name = "ベンチマーク";
    category.icon = "folder";
    category.detail = "生成したフォルダ";
    category.risk = Risk::safe;
    category.patterns = {cat};
    category.quickClean = true;
    category.scanOnLaunch = false;
    CleanCategory trash;
    trash.id = "trash";
    trash.group = "bench";
    trash.name = "ゴミ箱";
    trash.icon = "trash";
    trash.detail = "ゴミ箱の中身";
    trash.risk = Risk::safe;
    trash.patterns = {trashDir};
    trash.scanOnLaunch = false;

    // The administrator retry needs refused items: while `refuse` is set the
    // deleter refuses every path for lack of permission and touches nothing.
    bool refuse = false;
    AppModel::Config config;
    config.services = FlavourServices::of(Flavour::gnuLinux);
    config.home = home;
    config.categories = {category, trash};
    config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1, 1, 1}); };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    config.accessProbePlaces = std::vector<std::string>{};
    config.trashFolders = [trashDir] { return std::vector<std::string>{trashDir}; };
    config.tools.pkexec = pkexec;
    config.tools.adminViaOsascript = false;
    config.deleter = [&refuse](const std::vector<std::string>& paths, bool permanent,
                               const Cleaner::SizeFn& sizeOf) {
        if (!refuse) return Cleaner::deleteItems(paths, permanent, sizeOf);
        DeleteOutcome outcome;
        outcome.failed.reserve(paths.size());
        for (const auto& p : paths) {
            DeleteError e;
            e.domain = DeleteError::kCocoaDomain;
            e.code = DeleteError::kFileWriteNoPermission;
            e.description = "cannot remove \"" + p + "\": Permission denied";
            e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(EACCES));
            outcome.failed.push_back({p, std::move(e)});
        }
        return outcome;
    };
    AppModel model(std::move(config));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new CategoryDetailView(&model, category, &window);
    layout->addWidget(view);
    DialogPresenter presenter(&model, &window);
    auto* overlay = new BusyOverlay(&model, &window);
    (void)overlay;
    window.resize(1000, 700);
    window.show();
    EntryListView* list = view->entryList();

    auto runUntil = [&](const std::function<bool()>& done, int timeoutMs) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        // Work on other threads ends without an event here now and then:
        // look again every few milliseconds.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [] {});
        poll.start(5);
        app.afterStep = [&](QEvent::Type) {
            if (done()) loop.quit();
        };
        if (!done()) loop.exec();
        app.afterStep = nullptr;
        return done();
    };
    auto idle = [&] { return !model.hasRunningTasks() && !model.entriesLoading(); };
    auto box = [&](const char* name) -> QMessageBox* {
        for (auto* b : window.findChildren<QMessageBox*>(name))
            if (b->isVisible()) return b;
        return nullptr;
    };
    auto press = [&](const char* boxName, const char* button) {
        if (QMessageBox* b = box(boxName))
            if (auto* p = b->findChild<QPushButton*>(button)) p->click();
    };
    auto allSized = [&] {
        const auto& e = model.entries();
        if (static_cast<int>(e.size()) != entries) return false;
        for (const Entry& x : e)
            if (!x.size) return false;
        return true;
    };
    auto confirmationShown = [&] { return box("confirmDialog") != nullptr; };
    auto finishedWithNotice = [&] {
        return idle() && !model.busyMessage() && box("noticeDialog") != nullptr;
    };

    std::vector<Row> rows;
    // Moving every entry to the Trash takes minutes (each move writes and
    // syncs its info file): TRASH=0 leaves those flows out.
    const bool withTrash = qEnvironmentVariable("TRASH") != QStringLiteral("0");
    const int flowTimeoutMs =
        std::getenv("FLOW_TIMEOUT_MS") ? std::atoi(std::getenv("FLOW_TIMEOUT_MS")) : 600000;
    // One flow: `start` runs as a step of its own, then the event loop turns
    // until `done`; every step in between is timed.
    auto measure = [&](const std::string& name, const std::function<void()>& start,
                       const std::function<bool()>& done) {
        Row r{name};
        app.reset();
        app.recording = true;
        QElapsedTimer clock;
        clock.start();
        bool started = false;
        QTimer::singleShot(0, &app, [&] {
            started = true;
            start();
        });
        r.finished = runUntil([&] { return started && done(); }, flowTimeoutMs);
        if (!r.finished)
            std::fprintf(
                stderr,
                "  unfinished: scan status %d entries=%zu loading=%d tasks=%d sel=%zu busy=%d\n",
                int(model.state("bench").status), model.entries().size(), model.entriesLoading(),
                model.hasRunningTasks(), model.entrySelectionList().size(),
                model.busyMessage().has_value());
        r.totalMs = clock.nsecsElapsed() / 1e6;
        app.recording = false;
        r.longest = app.longest;
        r.longestType = app.longestType;
        r.steps = app.steps;
        r.over16 = app.over16;
        rows.push_back(r);
        std::fprintf(stderr, "%-44s %9.1f ms longest, %9.1f ms total%s\n", name.c_str(), r.longest,
                     r.totalMs, r.finished ? "" : "  (did not finish)");
        if (std::getenv("VERBOSE"))
            for (const auto& [ms, type] : app.top)
                std::fprintf(stderr, "    %.1f ms (%s, event type %d)\n", ms, bench::stepName(type),
                             static_cast<int>(type));
    };
    auto dismissNotice = [&] {
        press("noticeDialog", "noticeOk");
        runUntil([&] { return !model.notice() && box("noticeDialog") == nullptr; }, 10000);
    };
    // A fresh folder of `entries` entries as the category's root, measured,
    // listed and with every row selected (none of this is timed).
    auto freshCategory = [&] {
        list->clearSelection();
        runUntil(idle, 60000);
        std::fprintf(stderr, "generating %d entries (%d folders) in %s\n", entries, folders,
                     cat.c_str());
        removeTree(cat);
        if (!bench::generate(cat, entries, folders)) std::exit(3);
        model.scan(category);
        runUntil(
            [&] {
                return idle() && model.state("bench").status == CategoryState::Status::done &&
                       allSized();
            },
            300000);
        // The paths themselves, copied by now, as for a user who selects
        // every row and then clicks.
        list->selectAll();
        runUntil([&] { return static_cast<int>(model.entrySelectionList().size()) == entries; },
                 60000);
    };

    std::fprintf(stderr, "generating %d entries (%d folders) in %s\n", entries, folders,
                 cat.c_str());
    if (!bench::generate(cat, entries, folders)) return 3;
    // The window's first layout and paint are not part of any flow.
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }

    // Measuring the category, then opening it: its one root lists every entry.
    measure(
        "scan the category", [&] { model.scan(category); },
        [&] { return idle() && model.state("bench").status == CategoryState::Status::done; });
    measure(
        "open the category (list with sizes)",
        [&] {
            model.setSelectedID(category.id);
            model.didChangeSelection();
        },
        [&] { return idle() && allSized(); });
    int loadingChanges = 0;
    QObject::connect(&model, &AppModel::entriesLoadingChanged, [&] { ++loadingChanges; });
    measure(
        "open the folder again (sizes known)",
        [&] {
            loadingChanges = 0;
            model.openFolder(cat);
        },
        [&] { return loadingChanges >= 2 && idle() && allSized(); });
    measure(
        "select all", [&] { list->selectAll(); },
        [&] { return static_cast<int>(model.entrySelectionCount()) == entries; });
    measure(
        "clear the selection", [&] { list->clearSelection(); },
        [&] { return model.entrySelectionCount() == 0; });

    // The map of the folder, first shown with every size known.
    view->setShowsMap(false);
    TreemapCanvas* canvas = view->treemap()->canvas();
    measure(
        "show the map", [&] { view->setShowsMap(true); },
        [&] { return idle() && !canvas->layoutPending() && canvas->childrenAsked() == 0; });
    measure(
        "back to the list", [&] { view->setShowsMap(false); }, [&] { return idle(); });

    // To the Trash: the confirmation of every row, then the move; then
    // emptying the Trash that holds every entry (always for good).
    if (withTrash) {
        list->selectAll();
        runUntil([&] { return static_cast<int>(model.entrySelectionList().size()) == entries; },
                 60000);
        measure(
            "confirm: selection to the Trash", [&] { view->trashButton()->click(); },
            confirmationShown);
        measure(
            "move to the Trash + size corrections",
            [&] { press("confirmDialog", "confirmDestructive"); },
            [&] {
                return finishedWithNotice() &&
                       model.state("trash").status == CategoryState::Status::done;
            });
        dismissNotice();

        // Emptying the Trash that now holds every entry (always for good).
        measure(
            "confirm: empty the Trash category", [&] { model.confirmCleanCategory(trash, false); },
            confirmationShown);
        measure(
            "empty the Trash + size corrections",
            [&] { press("confirmDialog", "confirmDestructive"); }, finishedWithNotice);
        dismissNotice();
    }

    // For good.
    freshCategory();
    measure(
        "confirm: selection for good", [&] { view->deleteButton()->click(); }, confirmationShown);
    measure(
        "delete for good + size corrections", [&] { press("confirmDialog", "confirmDestructive"); },
        finishedWithNotice);
    dismissNotice();

    // Emptying the category itself to the Trash: only its confirmation (the
    // move of every entry to the Trash is timed above), then declined.
    freshCategory();
    list->clearSelection();
    measure(
        "confirm: empty the category to the Trash",
        [&] { model.confirmCleanCategory(category, false); }, confirmationShown);
    measure(
        "decline the confirmation", [&] { press("confirmDialog", "confirmCancel"); },
        [&] { return !confirmationShown() && !model.pendingAction(); });

    // The quick clean of the overview over the category.
    measure(
        "confirm: quick clean", [&] { model.confirmQuickClean({"bench"}); }, confirmationShown);
    measure(
        "quick clean + size corrections", [&] { press("confirmDialog", "confirmDestructive"); },
        finishedWithNotice);
    dismissNotice();

    // Every row refused for lack of permission: the administrator retry's
    // confirmation, then its run through the stand-in prompt.
    freshCategory();
    refuse = true;
    runUntil([&] { return idle(); }, 10000);
    view->deleteButton()->click();
    runUntil(confirmationShown, 60000);
    measure(
        "refused: to the administrator confirmation",
        [&] { press("confirmDialog", "confirmDestructive"); },
        [&] {
            return idle() && !model.busyMessage() && confirmationShown() && model.pendingAction() &&
                   model.pendingAction()->title == "管理者権限で削除しますか？";
        });
    refuse = false;
    measure(
        "administrator retry + bookkeeping", [&] { press("confirmDialog", "confirmDestructive"); },
        finishedWithNotice);
    const std::string adminNotice = model.notice().value_or("");
    dismissNotice();

    std::printf("flows: a category of %d entries (%d sub-folders), offscreen, 1000x700\n", entries,
                folders);
    std::printf("%-44s %11s %-12s %7s %7s %11s\n", "flow", "longest ms", "(step)", "steps", ">16ms",
                "total ms");
    double worst = 0;
    for (const Row& r : rows) {
        std::printf("%-44s %11.1f %-12s %7ld %7ld %11.1f%s\n", r.flow.c_str(), r.longest,
                    bench::stepName(r.longestType), r.steps, r.over16, r.totalMs,
                    r.finished ? "" : "  (did not finish)");
        worst = std::max(worst, r.longest);
    }
    std::printf("longest GUI-thread step of all flows: %.1f ms (target: under 16 ms)\n", worst);
    std::printf("administrator retry's notice: %s\n",
                adminNotice.substr(0, adminNotice.find('\n')).c_str());
    std::fflush(stdout);

    if (std::getenv("KEEP") == nullptr) removeTree(root);
    return 0;
}
