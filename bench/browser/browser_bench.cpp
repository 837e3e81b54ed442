// SPDX-License-Identifier: GPL-3.0-or-later
// Folder browser benchmark: opens a generated folder of many entries in the
// category screen (offscreen) and reports how long until the rows show, how
// long until every size is filled in and put in order, and the longest step
// the GUI thread took in between; then the same folder and folders of 1,000
// and 10,000 entries on the map: how long one layout and one paint take, and
// the longest step while a first visit's map fills in. Never part of the
// test run.
//
//   kelvara_browser_bench [entries] [folders]   (defaults 100000 and 2000)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTimer>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../step_timing.h"
#include "model/app_model.h"
#include "ui/app_setup.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/treemap_view.h"
#include "ui/category_detail_view.h"

using namespace kelvara;
using bench::generate;
using bench::TimingApp;
constexpr auto typeName = &bench::stepName;

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    char tmpl[] = "/tmp/kelvara-browser-bench-XXXXXX";
    const char* base = mkdtemp(tmpl);
    if (!base) return 1;
    const std::string root = base;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = root + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    TimingApp app(argc, argv);
    setUpApplication(app);

    const std::string home = root + "/home", cat = root + "/cat", big = cat + "/big";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(cat.c_str(), 0755);

    CleanCategory category;
    category.id = "bench";
    category.group = "bench";
    category.name = "ベンチマーク";
    category.icon = "folder";
    category.detail = "生成したフォルダ";
    category.risk = Risk::caution;
    category.patterns = {cat};
    AppModel::Config config;
    config.home = home;
    config.categories = {category};
    config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1, 1, 1}); };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    AppModel model(std::move(config));

    // The screen's own share of the model's big steps: a handler connected
    // before the screen exists runs first, one connected after it runs last.
    QElapsedTimer handlers;
    double resetShare = 0, reorderShare = 0;
    for (auto signal : {&AppModel::entriesChanged, &AppModel::entriesAboutToBeReordered})
        QObject::connect(&model, signal, [&] { handlers.start(); });
    QObject::connect(&model, &AppModel::entriesReordered, [&] { handlers.start(); });
    CategoryDetailView view(&model, category);
    QObject::connect(&model, &AppModel::entriesChanged,
                     [&] { resetShare = std::max(resetShare, handlers.nsecsElapsed() / 1e6); });
    QObject::connect(&model, &AppModel::entriesAboutToBeReordered,
                     [&] { reorderShare = handlers.nsecsElapsed() / 1e6; });
    QObject::connect(&model, &AppModel::entriesReordered,
                     [&] { reorderShare += handlers.nsecsElapsed() / 1e6; });
    view.resize(1000, 700);
    view.show();
    EntryListView* list = view.entryList();

    auto runUntil = [&](const std::function<bool()>& done, int timeoutMs) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        app.afterStep = [&](QEvent::Type) {
            if (done()) loop.quit();
        };
        if (!done()) loop.exec();
        app.afterStep = nullptr;
        return done();
    };
    auto idle = [&] { return !model.hasRunningTasks() && !model.entriesLoading(); };

    // The category is measured while the folder does not exist yet, so that
    // opening it finds its sub-folders unmeasured, as on a first visit.
    model.setSelectedID(category.id);
    model.didChangeSelection();
    if (!runUntil(
            [&] { return idle() && model.state("bench").status == CategoryState::Status::done; },
            60000))
        return 2;
    std::fprintf(stderr, "generating %d entries (%d folders) in %s\n", entries, folders,
                 big.c_str());
    if (!generate(big, entries, folders)) return 3;

    struct Pass {
        const char* name;
        double rows = -1, sized = -1, longest = 0;
        QEvent::Type longestType = QEvent::None;
        long steps = 0, over50 = 0, over16 = 0;
        std::vector<std::pair<double, QEvent::Type>> top;
    };
    std::vector<Pass> passes;
    for (const char* name : {"first visit (folders unmeasured)", "again (sizes known)"}) {
        Pass p{name};
        bool rowsPainted = false, sizesPainted = false, listed = false;
        // Rows of an earlier pass stay until the new listing replaces them.
        const auto onReset = QObject::connect(list->entryModel(), &QAbstractItemModel::modelReset,
                                              [&] { listed = true; });
        QElapsedTimer clock;
        auto allSized = [&] {
            const auto& e = model.entries();
            if (static_cast<int>(e.size()) != entries) return false;
            for (const Entry& x : e)
                if (!x.size) return false;
            return true;
        };
        app.reset();
        app.recording = true;
        clock.start();
        model.openFolder(big);
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(300000);
        bool sizedNow = false;
        app.afterStep = [&](QEvent::Type type) {
            const bool rows = listed && list->entryModel()->rowCount() == entries;
            const bool paint = type == QEvent::UpdateRequest || type == QEvent::Paint;
            if (rows && !rowsPainted && paint) {
                rowsPainted = true;
                p.rows = clock.nsecsElapsed() / 1e6;
            }
            if (!sizedNow && rows && idle() && allSized()) sizedNow = true;
            if (sizedNow && !sizesPainted && paint) {
                sizesPainted = true;
                p.sized = clock.nsecsElapsed() / 1e6;
            }
            if (rowsPainted && sizesPainted) loop.quit();
        };
        loop.exec();
        app.afterStep = nullptr;
        app.recording = false;
        QObject::disconnect(onReset);
        p.longest = app.longest;
        p.longestType = app.longestType;
        p.steps = app.steps;
        p.over50 = app.over50;
        p.over16 = app.over16;
        p.top = app.top;
        passes.push_back(p);
    }

    // Selecting every row (Ctrl+A) and clearing it again: the selection goes
    // into the model and the footer sums it, in one step each.
    QElapsedTimer selectClock;
    selectClock.start();
    list->selectAll();
    const double selectAllMs = selectClock.nsecsElapsed() / 1e6;
    const std::size_t selectedCount = model.entrySelectionList().size();
    selectClock.restart();
    list->clearSelection();
    const double clearMs = selectClock.nsecsElapsed() / 1e6;
    if (std::getenv("BREAKDOWN")) {
        std::vector<std::string> all;
        for (const Entry& e : model.entries()) all.push_back(e.path);
        selectClock.restart();
        model.setEntrySelection(all);
        std::printf("model.setEntrySelection(all) incl. screen: %.1f ms\n",
                    selectClock.nsecsElapsed() / 1e6);
        selectClock.restart();
        (void)model.selectedBytes();
        std::printf("model.selectedBytes(): %.1f ms\n", selectClock.nsecsElapsed() / 1e6);
        selectClock.restart();
        model.setEntrySelection({});
        std::printf("model.setEntrySelection({}) incl. screen: %.1f ms\n",
                    selectClock.nsecsElapsed() / 1e6);
        QSignalBlocker block(list->selectionModel());
        selectClock.restart();
        list->selectAll();
        std::printf("view selectAll, signals blocked: %.1f ms\n", selectClock.nsecsElapsed() / 1e6);
        selectClock.restart();
        list->clearSelection();
        std::printf("view clearSelection, signals blocked: %.1f ms\n",
                    selectClock.nsecsElapsed() / 1e6);
    }

    std::printf("folder browser: %d entries (%d sub-folders), offscreen, 1000x700\n", entries,
                folders);
    std::printf("%-34s %10s %12s %12s %-12s %7s %7s %7s\n", "pass", "rows ms", "all sizes ms",
                "longest ms", "(step)", "steps", ">16ms", ">50ms");
    for (const Pass& p : passes)
        std::printf("%-34s %10.1f %12.1f %12.1f %-12s %7ld %7ld %7ld\n", p.name, p.rows, p.sized,
                    p.longest, typeName(p.longestType), p.steps, p.over16, p.over50);
    for (const Pass& p : passes) {
        std::printf("longest steps, %s:", p.name);
        for (const auto& [ms, type] : p.top) std::printf("  %.1f ms (%s)", ms, typeName(type));
        std::printf("\n");
    }
    std::printf(
        "the screen's handlers inside the model's steps: new rows %.1f ms, re-sort %.1f ms\n",
        resetShare, reorderShare);
    std::printf("select all: %zu rows in %.1f ms; clear: %.1f ms\n", selectedCount, selectAllMs,
                clearMs);
    std::printf("targets: rows within 300 ms, no step over 50 ms\n");
    std::fflush(stdout);

    // The map: one layout and one paint of folders of growing size (the best
    // of a few rounds, every size known and every listing below arrived),
    // then a first visit with the map shown while its sizes and children
    // fill in.
    view.setShowsMap(true);
    TreemapCanvas* canvas = view.treemap()->canvas();
    auto filled = [&] {
        return idle() && !canvas->layoutPending() && canvas->childrenAsked() == 0;
    };
    std::printf("\nfolder map, offscreen, canvas %dx%d\n", canvas->width(), canvas->height());
    std::printf("%10s %8s %11s %10s %10s %8s\n", "entries", "tiles", "layout ms", "paint ms",
                "total ms", "target");
    std::vector<int> sizes = {1000, 10000};
    if (entries != 1000 && entries != 10000) sizes.push_back(entries);
    for (int n : sizes) {
        const std::string dir = n == entries ? big : cat + "/map-" + std::to_string(n);
        if (n != entries && !generate(dir, n, std::max(1, n / 50))) return 3;
        model.openFolder(dir);
        if (!runUntil([&] { return filled() && static_cast<int>(model.entries().size()) == n; },
                      300000))
            return 4;
        double bestLayout = 1e9, bestPaint = 1e9;
        for (int round = 0; round < 5; ++round) {
            QElapsedTimer t;
            t.start();
            canvas->relayout();
            const double layoutMs = t.nsecsElapsed() / 1e6;
            t.restart();
            canvas->render();
            canvas->repaint();
            const double paintMs = t.nsecsElapsed() / 1e6;
            bestLayout = std::min(bestLayout, layoutMs);
            bestPaint = std::min(bestPaint, paintMs);
            runUntil(filled, 60000);
        }
        std::printf("%10d %8zu %11.1f %10.1f %10.1f %8s\n", n, canvas->layout().tiles().size(),
                    bestLayout, bestPaint, bestLayout + bestPaint, "100 ms");
    }
    {
        const std::string fresh = cat + "/map-fresh";
        std::fprintf(stderr, "generating %d entries (%d folders) in %s\n", entries, folders,
                     fresh.c_str());
        if (!generate(fresh, entries, folders)) return 3;
        QElapsedTimer clock;
        app.reset();
        app.recording = true;
        clock.start();
        model.openFolder(fresh);
        auto allSized = [&] {
            if (static_cast<int>(model.entries().size()) != entries) return false;
            for (const Entry& x : model.entries())
                if (!x.size) return false;
            return true;
        };
        const bool done = runUntil([&] { return filled() && allSized(); }, 300000);
        app.recording = false;
        std::printf(
            "map, first visit (folders unmeasured): filled in %s after %.1f ms; %ld steps, "
            "longest %.1f ms (%s), %ld over 16 ms, %ld over 50 ms\n",
            done ? "" : "NOT", clock.nsecsElapsed() / 1e6, app.steps, app.longest,
            typeName(app.longestType), app.over16, app.over50);
        std::printf("longest steps, map:");
        for (const auto& [ms, type] : app.top) std::printf("  %.1f ms (%s)", ms, typeName(type));
        std::printf(
            "\ntargets: layout and paint under 100 ms, no step over 16 ms while the map "
            "fills in\n");
    }

    std::fflush(stdout);
    if (std::getenv("KEEP") == nullptr)
        nftw(
            root.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
            64, FTW_DEPTH | FTW_PHYS);
    return 0;
}
