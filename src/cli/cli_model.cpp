// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli's commands that run the application model itself (scan, clean,
// quick-clean, tidy, snapshots, runtimes) on the shared runner of
// model_runner.h. Every deletion shows the model's own confirmation and asks
// on the terminal.
#ifdef KELVARA_HAVE_MODEL

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "cli/command.h"
#include "cli/json_writer.h"
#include "cli/model_runner.h"
#include "model/app_model.h"
#include "tools/bulk_empty.h"

namespace kelvara::cli {
namespace {

using Status = CategoryState::Status;

const char* statusName(Status s) {
    switch (s) {
        case Status::idle:
            return "idle";
        case Status::scanning:
            return "scanning";
        case Status::done:
            return "done";
        case Status::missing:
            return "missing";
    }
    return "idle";
}

int runScan(const std::vector<std::string>& args) {
    bool json = false, reportSteps = false;
    std::vector<std::string> ids;
    for (const auto& a : args) {
        if (a == "--json")
            json = true;
        else if (a == "--report-steps")
            reportSteps = true;
        else if (!a.empty() && a[0] == '-') {
            std::cerr << "kelvara-cli scan: unknown option " << printable(a) << "\n";
            return 2;
        } else
            ids.push_back(a);
    }
    TimedApp app;
    auto model = makeModel();
    std::vector<CleanCategory> targets;
    if (ids.empty()) {
        for (const auto& c : model->categories())
            if (c.scanOnLaunch && c.kind == CategoryKind::folders) targets.push_back(c);
    } else {
        for (const auto& id : ids) {
            const CleanCategory* c = findCategory(*model, id);
            if (!c) {
                std::cerr << "kelvara-cli scan: unknown category " << printable(id) << "\n";
                return 2;
            }
            if (c->kind != CategoryKind::folders) {
                std::cerr << "kelvara-cli scan: " << printable(id) << " is not a folder category\n";
                return 2;
            }
            targets.push_back(*c);
        }
    }
    app.longest = {};
    app.steps = 0;
    const ScanRun run = scanAndWait(*model, targets, stderrIsTerminal() && !reportSteps);
    model->refreshDisk();
    waitIdle(*model);  // the volume's figures come from a background task

    if (json) {
        nlohmann::json cats = nlohmann::json::array();
        for (const auto& c : targets) {
            const CategoryState st = model->state(c.id);
            cats.push_back({{"id", c.id},
                            {"name", c.name},
                            {"status", statusName(st.status)},
                            {"bytes", st.bytes},
                            {"sharedBytes", st.sharedBytes},
                            {"commandFrees", st.commandFrees ? nlohmann::json(*st.commandFrees)
                                                             : nlohmann::json(nullptr)},
                            {"files", st.files},
                            {"dirs", st.dirs},
                            {"unreadable", st.unreadable},
                            {"roots", st.roots},
                            {"excluded", st.excluded}});
        }
        nlohmann::json disk = nullptr;
        if (const auto& d = model->disk())
            disk = {{"total", d->total},
                    {"available", d->available},
                    {"availableForImportant", d->availableForImportant}};
        const nlohmann::json out = {{"categories", cats}, {"disk", disk}};
        std::cout << jsonText(out) << "\n";
    } else {
        for (const auto& c : targets) {
            const CategoryState st = model->state(c.id);
            std::cout << printable(c.id) << "\t" << printable(c.name) << "\t"
                      << statusName(st.status) << "\t" << st.bytes << " bytes ("
                      << Fmt::bytes(st.bytes) << ")\tfiles " << st.files << "\tdirs " << st.dirs
                      << "\tunreadable " << st.unreadable << "\n";
            for (const auto& r : st.roots) std::cout << "  " << printable(r) << "\n";
        }
        if (const auto& d = model->disk())
            std::cout << "disk\ttotal " << d->total << "\tavailable " << d->available
                      << "\tavailableForImportant " << d->availableForImportant << "\n";
        else
            std::cout << "disk\tunknown\n";
    }
    std::cout << std::flush;
    if (reportSteps) {
        const double ms = std::chrono::duration<double, std::milli>(app.longest).count();
        std::fprintf(stderr, "longest GUI-thread step: %.3f ms over %lld steps\n", ms, app.steps);
    }
    if (run.interrupted) std::cerr << "kelvara-cli scan: stopped; the figures above are partial\n";
    finish(model);
    return run.interrupted ? 130 : 0;
}

// The protected places as the model sees them (the engines' folders with
// the roots found for them).
ProtectedPlaces::Table protectedPlaces(const AppModel& model) {
    return BulkEmpty::protectedPlaces(
        model.home(), BulkEmpty::engineFolders(model.categories(), [&](const std::string& id) {
            return model.state(id).roots;
        }));
}

int runClean(const std::vector<std::string>& args) {
    bool toTrash = false, yes = false;
    std::vector<std::string> ids;
    for (const auto& a : args) {
        if (a == "--trash")
            toTrash = true;
        else if (a == "--yes" || a == "-y")
            yes = true;
        else if (!a.empty() && a[0] == '-') {
            std::cerr << "kelvara-cli clean: unknown option " << printable(a) << "\n";
            return 2;
        } else
            ids.push_back(a);
    }
    if (ids.empty()) {
        std::cerr << "usage: kelvara-cli clean [--trash] [--yes] ID...\n";
        return 2;
    }
    TimedApp app;
    auto model = makeModel();
    std::vector<CleanCategory> targets;
    for (const auto& id : ids) {
        const CleanCategory* c = findCategory(*model, id);
        if (!c || c->kind != CategoryKind::folders) {
            std::cerr << "kelvara-cli clean: " << printable(id) << " is not a folder category\n";
            return 2;
        }
        // The window's rule: a danger category is never emptied in bulk.
        if (const auto refusal = BulkEmpty::categoryRefusal(*c)) {
            std::cerr << "kelvara-cli clean: refusing to empty " << printable(id) << ": "
                      << printable(BulkEmpty::describe(*refusal)) << "\n";
            if (refusal->reason == BulkEmpty::Refusal::Reason::engineOnly &&
                (waitUntil([&] { return model->nativeCommandsKnown(); }),
                 !model->nativeCommands(*c).empty()))
                std::cerr << "(kelvara-cli tidy " << printable(id)
                          << " runs its own cleaning command)\n";
            return 2;
        }
        targets.push_back(*c);
    }
    int status = 0;
    for (const auto& c : targets) {
        // Nor "/", the home or a folder above it: refused before the walk.
        const ScanRun run = scanAndWait(*model, {c}, false, [&] {
            const auto refusal = BulkEmpty::rootRefusal(
                model->state(c.id).roots, protectedPlaces(*model), model->state(c.id).excluded);
            if (refusal)
                std::cerr << "kelvara-cli clean: refusing to empty " << printable(c.id) << ": "
                          << printable(BulkEmpty::describe(*refusal)) << "\n";
            return !refusal;
        });
        if (run.interrupted) {
            finish(model);
            return 130;
        }
        if (run.refused) {
            status = 1;
            continue;
        }
        model->confirmCleanCategory(c, !toTrash);
        const int r = runConfirmed(*model, yes, "clean");
        if (r == 3) {
            finish(model);
            return 1;
        }
        status = combinedExit(status, r == kExitSkipped ? kExitSkipped : r != 0 ? kExitFailed : 0);
    }
    waitIdle(*model);
    finish(model);
    return status;
}

const char* methodName(const QuickLineState& s) {
    switch (s.line.method) {
        case QuickCleanLine::Method::files:
            return "files";
        case QuickCleanLine::Method::userCommand:
            return s.asFiles ? "files" : "command";
        case QuickCleanLine::Method::administrator:
            return "administrator";
    }
    return "files";
}

// The quick clean by lines: every line with its method and size, then (unless
// only listing) the model's confirmation of the chosen ones.
int runQuickCleanLines(ModelPtr& model, bool yes, bool json, bool listOnly, bool withStale,
                       const std::vector<std::string>& without) {
    // The launch rows: every line's places lie in one of them.
    std::vector<CleanCategory> measured;
    for (const auto& c : model->categories())
        if (c.scanOnLaunch && c.kind == CategoryKind::folders) measured.push_back(c);
    const ScanRun run = scanAndWait(*model, measured, stderrIsTerminal() && !json);
    if (run.interrupted) {
        finish(model);
        return 130;
    }
    model->refreshQuickLines();
    waitIdle(*model);
    for (const auto& id : without)
        if (std::none_of(model->quickLines().begin(), model->quickLines().end(),
                         [&](const QuickLineState& s) { return s.line.id == id; })) {
            std::cerr << "kelvara-cli quick-clean: no line " << printable(id) << "\n";
            finish(model);
            return 2;
        }
    std::vector<std::string> chosen;
    std::int64_t selectedBytes = 0;
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& s : model->quickLines()) {
        const bool left = std::find(without.begin(), without.end(), s.line.id) != without.end();
        const bool selected =
            s.available && !left && (s.line.ticked || (s.line.stale && withStale));
        if (selected) {
            chosen.push_back(s.line.id);
            selectedBytes += s.bytes;
        }
        if (json) {
            lines.push_back({{"id", s.line.id},
                             {"name", s.line.name},
                             {"category", s.line.categoryId},
                             {"method", methodName(s)},
                             {"command", s.prepared && !s.asFiles ? s.prepared->commandLine : ""},
                             {"ticked", s.line.ticked},
                             {"stale", s.line.stale},
                             {"selected", selected},
                             {"available", s.available},
                             {"bytes", s.bytes},
                             {"places", s.places},
                             {"leftInside", s.leftInside},
                             {"skippedPlaces", s.skippedPlaces},
                             {"running", s.runningNames},
                             {"note", s.line.note}});
            continue;
        }
        std::string note = s.runningNote();
        if (!s.available) note = "not installed";
        std::cout << (selected ? "[x] " : "[ ] ") << printable(s.line.id) << "\t" << methodName(s)
                  << "\t" << s.bytes << " bytes (" << Fmt::bytes(s.bytes) << ")\t"
                  << printable(s.line.name) << (note.empty() ? "" : "\t" + printable(note)) << "\n";
    }
    const AppModel::QuickTotals t = model->quickTotals();
    if (json) {
        const nlohmann::json out = {{"lines", lines},
                                    {"totals",
                                     {{"ticked", t.ticked},
                                      {"stale", t.stale},
                                      {"administrator", t.administrator},
                                      {"selected", selectedBytes}}}};
        std::cout << jsonText(out) << "\n" << std::flush;
        finish(model);
        return 0;
    }
    std::cout << "ticked " << t.ticked << " bytes (" << Fmt::bytes(t.ticked) << "), of which "
              << "administrator " << t.administrator << " bytes; stale lines " << t.stale
              << " bytes more; selected " << selectedBytes << " bytes\n"
              << std::flush;
    if (listOnly) {
        finish(model);
        return 0;
    }
    bool commandsFailed = false;
    QObject::connect(model.get(), &AppModel::quickCleanCommandsFinished, model.get(),
                     [&commandsFailed](bool ok) { commandsFailed = commandsFailed || !ok; });
    model->confirmQuickCleanLines(chosen);
    const int r = runConfirmed(*model, yes, "quick-clean");
    waitIdle(*model);
    for (const auto& entry : model->log())
        if (entry.message.rfind("クイッククリーン:", 0) == 0) printLines(std::cout, entry.message);
    finish(model);
    return r == 0 && !commandsFailed ? 0 : 1;
}

int runQuickClean(const std::vector<std::string>& args) {
    bool yes = false, json = false, listOnly = false, withStale = false;
    std::vector<std::string> without;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--yes" || a == "-y") {
            yes = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--list") {
            listOnly = true;
        } else if (a == "--with-stale") {
            withStale = true;
        } else if (a == "--without" && i + 1 < args.size()) {
            without.push_back(args[++i]);
        } else if (a.rfind("--without=", 0) == 0) {
            without.push_back(a.substr(10));
        } else {
            std::cerr << "usage: kelvara-cli quick-clean [--list | --json] [--with-stale] "
                         "[--without ID]... [--yes]\n";
            return 2;
        }
    }
    TimedApp app;
    auto model = makeModel();
    if (model->hasQuickLines())
        return runQuickCleanLines(model, yes, json, listOnly, withStale, without);
    if (json || listOnly || withStale || !without.empty()) {
        std::cerr << "kelvara-cli quick-clean: this flavour's quick clean empties whole "
                     "categories; only --yes applies\n";
        finish(model);
        return 2;
    }
    std::vector<CleanCategory> targets;
    std::vector<std::string> ids;
    for (const auto& c : model->categories())
        if (c.quickClean && c.kind == CategoryKind::folders) {
            targets.push_back(c);
            ids.push_back(c.id);
        }
    const ScanRun run = scanAndWait(*model, targets, stderrIsTerminal());
    if (run.interrupted) {
        finish(model);
        return 130;
    }
    // The model leaves out what the bulk rule refuses; say which and why
    // (and the status says something was left out).
    const auto places = protectedPlaces(*model);
    bool leftOut = false;
    for (const auto& c : targets)
        if (const auto refusal = BulkEmpty::refusal(c, model->state(c.id).roots, places,
                                                    model->state(c.id).excluded)) {
            leftOut = true;
            std::cerr << "kelvara-cli quick-clean: leaving out " << printable(c.id) << ": "
                      << printable(BulkEmpty::describe(*refusal)) << "\n";
        }
    model->confirmQuickClean(ids);
    const int r = runConfirmed(*model, yes, "quick-clean");
    waitIdle(*model);
    finish(model);
    if (r != 0 && r != kExitSkipped) return kExitFailed;
    return leftOut || r == kExitSkipped ? kExitSkipped : kExitDone;
}

int runTidy(const std::vector<std::string>& args) {
    bool yes = false;
    std::vector<std::string> words;
    for (const auto& a : args) {
        if (a == "--yes" || a == "-y")
            yes = true;
        else if (!a.empty() && a[0] == '-') {
            std::cerr << "kelvara-cli tidy: unknown option " << printable(a) << "\n";
            return 2;
        } else
            words.push_back(a);
    }
    if (words.empty() || words.size() > 2) {
        std::cerr << "usage: kelvara-cli tidy [--yes] ID [COMMAND]\n";
        return 2;
    }
    TimedApp app;
    auto model = makeModel();
    const CleanCategory* c = findCategory(*model, words[0]);
    if (!c || c->kind != CategoryKind::folders) {
        std::cerr << "kelvara-cli tidy: " << printable(words[0]) << " is not a folder category\n";
        return 2;
    }
    const CleanCategory category = *c;
    waitUntil([&] { return model->nativeCommandsKnown(); });
    const std::vector<NativeCommand> commands = model->nativeCommands(category);
    if (commands.empty()) {
        std::cerr << "kelvara-cli tidy: " << printable(words[0])
                  << " has no cleaning command of its own here (or its program is not "
                     "installed)\n";
        return 2;
    }
    std::string chosen;
    if (words.size() == 2) {
        for (const auto& cmd : commands)
            if (cmd.id == words[1]) chosen = cmd.id;
        if (chosen.empty()) {
            std::cerr << "kelvara-cli tidy: " << printable(words[0]) << " has no command "
                      << printable(words[1]) << "\n";
        }
    } else if (commands.size() == 1) {
        chosen = commands[0].id;
    }
    if (chosen.empty()) {
        std::cerr << "kelvara-cli tidy: choose one of the commands of " << printable(words[0])
                  << ":\n";
        for (const auto& cmd : commands)
            std::cerr << "  " << printable(cmd.id) << "\t" << printable(cmd.label) << "\n";
        return 2;
    }
    bool failed = false;
    QObject::connect(model.get(), &AppModel::nativeCommandFinished, model.get(),
                     [&failed](const std::string&, bool succeeded) { failed = !succeeded; });
    model->confirmNativeCommand(category, chosen);
    // The command is prepared off the event loop's thread (snap lists first).
    waitUntil([&] { return !model->busyMessage() && !model->hasRunningTasks(); });
    const int r = runConfirmed(*model, yes, "tidy");
    waitIdle(*model);
    finish(model);
    return r != 0 || failed ? kExitFailed : kExitDone;
}

int runSnapshots(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "usage: kelvara-cli snapshots\n";
        return 2;
    }
    TimedApp app;
    auto model = makeModel();
    model->loadSnapshots();
    waitIdle(*model);
    for (const auto& s : model->snapshots()) std::cout << printable(s) << "\n";
    std::cout << std::flush;
    finish(model);
    return 0;
}

int runRuntimes(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "usage: kelvara-cli runtimes\n";
        return 2;
    }
    TimedApp app;
    auto model = makeModel();
    model->loadRuntimes();
    waitIdle(*model);
    for (const auto& r : model->runtimes())
        std::cout << printable(r.id) << "\t" << printable(r.name) << "\t" << r.sizeBytes << " ("
                  << Fmt::bytes(r.sizeBytes) << ")\t" << printable(r.state) << "\n";
    std::cout << std::flush;
    finish(model);
    return 0;
}

}  // namespace

KELVARA_CLI_COMMAND("scan",
                    "scan [--json] [--report-steps] [ID...]  measure the launch categories (or "
                    "the given ones) as the window does",
                    runScan);
KELVARA_CLI_COMMAND("clean",
                    "clean [--trash] [--yes] ID...  empty categories (asks first; for good "
                    "unless --trash)",
                    runClean);
KELVARA_CLI_COMMAND("quick-clean",
                    "quick-clean [--list|--json] [--with-stale] [--without ID]... [--yes]  "
                    "list the quick clean's lines and free the ticked ones (asks first)",
                    runQuickClean);
KELVARA_CLI_COMMAND("tidy",
                    "tidy [--yes] ID [COMMAND]     run a category's own cleaning command, such "
                    "as docker system prune (asks first)",
                    runTidy);
KELVARA_CLI_COMMAND_WITH_NOTE("snapshots",
                              "snapshots                     list the file-system snapshots",
                              cliSnapshotsNote, runSnapshots);
KELVARA_CLI_COMMAND_WITH_NOTE("runtimes",
                              "runtimes                      list the installed runtimes",
                              cliRuntimesNote, runRuntimes);

}  // namespace kelvara::cli

#endif  // KELVARA_HAVE_MODEL
