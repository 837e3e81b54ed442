// kelvara-cli's commands that run the application model itself, with an
// event loop like the window's: scan, clean, quick-clean, snapshots, runtimes.
// Every deletion shows the model's own confirmation and asks on the terminal.
#ifdef KELVARA_HAVE_MODEL

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "cli/command.h"
#include "cli/json_writer.h"
#include "model/app_model.h"
#include "tools/bulk_empty.h"

namespace kelvara::cli {
namespace {

using Status = CategoryState::Status;

// The application object, timing every event it delivers: each delivery is
// one step of the GUI thread, and the longest one is what a window would
// have stuttered for.
class TimedApp : public QCoreApplication {
  public:
    TimedApp(int& argc, char** argv) : QCoreApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool r = QCoreApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool r = QCoreApplication::notify(receiver, event);
        const auto took = std::chrono::steady_clock::now() - start;
        --depth_;
        if (took > longest) longest = took;
        ++steps;
        return r;
    }

    std::chrono::steady_clock::duration longest{};
    long long steps = 0;

  private:
    int depth_ = 0;
};

int gArgc = 1;
char gArg0[] = "kelvara-cli";
char* gArgv[] = {gArg0, nullptr};

// Ctrl-C: the handler only writes a byte; the event loop reads it.
int gInterruptPipe[2] = {-1, -1};

void onSigint(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(gInterruptPipe[1], &c, 1);
    // A second Ctrl-C ends the program at once.
    ::signal(SIGINT, SIG_DFL);
}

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

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitIdle(AppModel& model) {
    waitUntil([&] { return !model.hasRunningTasks(); });
}

std::unique_ptr<AppModel> makeModel() {
    AppModel::Config config = AppModel::Config::forThisMachine();
    config.initialSelection.reset();  // no window, nothing to select
    return std::make_unique<AppModel>(std::move(config));
}

const CleanCategory* findCategory(const AppModel& model, const std::string& id) {
    for (const auto& c : model.categories())
        if (c.id == id) return &c;
    return nullptr;
}

// Prints text that may hold line breaks, each line made safe for a terminal.
void printLines(std::ostream& out, const std::string& text) {
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        out << printable(text.substr(i, j - i)) << "\n";
        i = j + 1;
    }
}

// Shows a confirmation and answers it: --yes accepts, a terminal is asked,
// anything else refuses. nullopt: refused for want of a terminal.
std::optional<bool> confirm(const PendingAction& action, bool yes) {
    printLines(std::cout, action.title);
    printLines(std::cout, action.message);
    std::cout << std::flush;
    if (yes) return true;
    if (!stdinIsTerminal()) return std::nullopt;
    return askYesNo(action.destructiveLabel + "?");
}

constexpr const char* kNoTerminal =
    "not asking without a terminal: pass --yes to confirm the deletion";

// Runs one confirmation of the model to its end: the deletion, the optional
// administrator retry, the notice. Returns 0, 1 (something failed or was
// declined) or 3 (refused without a terminal). The status comes from the
// deletions' results, never from their texts.
int runConfirmed(AppModel& model, bool yes, const char* cmd) {
    if (model.notice()) {  // nothing to delete
        printLines(std::cout, *model.notice());
        model.setNotice(std::nullopt);
        return 0;
    }
    if (!model.pendingAction()) return 0;
    bool failed = false;
    const QMetaObject::Connection results =
        QObject::connect(&model, &AppModel::deletionFinished,
                         [&failed](const DeletionResult& r) { failed = failed || !r.succeeded(); });
    struct Disconnect {
        const QMetaObject::Connection& c;
        ~Disconnect() { QObject::disconnect(c); }
    } disconnect{results};
    const std::size_t logBefore = model.log().size();
    for (int round = 0; model.pendingAction() && round < 2; ++round) {
        PendingAction action = *model.pendingAction();
        model.setPendingAction(std::nullopt);
        const auto answer = confirm(action, yes);
        if (!answer) {
            std::cerr << "kelvara-cli " << cmd << ": " << kNoTerminal << "\n";
            return 3;
        }
        if (!*answer) {
            std::cerr << (round == 0 ? "Nothing was deleted.\n"
                                     : "The refused items were left in place.\n");
            return 1;
        }
        action.perform();
        waitUntil([&] { return !model.busyMessage() && !model.hasRunningTasks(); });
        if (model.pendingAction()) {
            // The administrator retry: its lines are logged, the result waits.
            for (std::size_t i = logBefore; i < model.log().size(); ++i)
                printLines(std::cout, model.log()[i].message);
            continue;
        }
    }
    if (model.notice()) {
        printLines(std::cout, *model.notice());
        model.setNotice(std::nullopt);
    }
    std::cout << std::flush;
    return failed ? 1 : 0;
}

// Scans the given categories and waits for them; false when Ctrl-C stopped it.
struct ScanRun {
    bool interrupted = false;
    bool refused = false;  // stopped because `keep` said no
};

// `keep`, when given, is asked once the scans have their roots (that is, at
// once); when it says no, the scans are stopped and nothing is waited for.
ScanRun scanAndWait(AppModel& model, const std::vector<CleanCategory>& targets, bool progress,
                    const std::function<bool()>& keep = {}) {
    ScanRun run;
    if (::pipe(gInterruptPipe) == 0) {
        ::fcntl(gInterruptPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(gInterruptPipe[1], F_SETFD, FD_CLOEXEC);
        ::fcntl(gInterruptPipe[1], F_SETFL, O_NONBLOCK);
    }
    QSocketNotifier notifier(gInterruptPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&] {
        char buf[16];
        [[maybe_unused]] auto n = ::read(gInterruptPipe[0], buf, sizeof buf);
        if (run.interrupted) return;
        run.interrupted = true;
        for (const auto& c : targets) model.stopScan(c.id);
    });
    struct sigaction sa {};
    sa.sa_handler = onSigint;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ::sigaction(SIGINT, &sa, &old);

    auto lastDraw = std::chrono::steady_clock::time_point{};
    auto draw = [&](bool force) {
        if (!progress) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - lastDraw < std::chrono::milliseconds(100)) return;
        lastDraw = now;
        int done = 0;
        std::int64_t bytes = 0;
        for (const auto& c : targets) {
            const CategoryState st = model.state(c.id);
            if (st.status != Status::scanning) ++done;
            bytes += st.bytes;
        }
        std::cerr << "\r\x1b[K" << done << "/" << targets.size() << " categories, "
                  << Fmt::bytes(bytes) << std::flush;
    };
    QObject::connect(&model, &AppModel::categoryStateChanged, &model,
                     [&](const std::string&) { draw(false); });
    for (const auto& c : targets) model.scan(c);
    if (keep && !keep()) {
        run.refused = true;
        for (const auto& c : targets) model.stopScan(c.id);
    }
    draw(true);
    waitIdle(model);
    if (progress) std::cerr << "\r\x1b[K" << std::flush;
    QObject::disconnect(&model, &AppModel::categoryStateChanged, &model, nullptr);
    ::sigaction(SIGINT, &old, nullptr);
    notifier.setEnabled(false);
    ::close(gInterruptPipe[0]);
    ::close(gInterruptPipe[1]);
    gInterruptPipe[0] = gInterruptPipe[1] = -1;
    return run;
}

// Ends the model and waits for walks that have not noticed yet.
void finish(std::unique_ptr<AppModel>& model) {
    model.reset();
    AppModel::waitForBackgroundTasks(60000);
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
    TimedApp app(gArgc, gArgv);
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

    if (json) {
        nlohmann::json cats = nlohmann::json::array();
        for (const auto& c : targets) {
            const CategoryState st = model->state(c.id);
            cats.push_back({{"id", c.id},
                            {"name", c.name},
                            {"status", statusName(st.status)},
                            {"bytes", st.bytes},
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
    TimedApp app(gArgc, gArgv);
    auto model = makeModel();
    std::vector<CleanCategory> targets;
    for (const auto& id : ids) {
        const CleanCategory* c = findCategory(*model, id);
        if (!c || c->kind != CategoryKind::folders) {
            std::cerr << "kelvara-cli clean: " << printable(id) << " is not a folder category\n";
            return 2;
        }
        // The window's rule: a danger category is never emptied in bulk.
        if (const auto refusal = BulkEmpty::refusal(*c, {}, model->home())) {
            std::cerr << "kelvara-cli clean: refusing to empty " << printable(id) << ": "
                      << printable(BulkEmpty::describe(*refusal)) << "\n";
            if (refusal->reason == BulkEmpty::Refusal::Reason::engineOnly &&
                !model->nativeCommands(*c).empty())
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
            const auto refusal = BulkEmpty::refusal(c, model->state(c.id).roots, model->home());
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
        if (r != 0) status = 1;
    }
    waitIdle(*model);
    finish(model);
    return status;
}

int runQuickClean(const std::vector<std::string>& args) {
    bool yes = false;
    for (const auto& a : args) {
        if (a == "--yes" || a == "-y") {
            yes = true;
        } else {
            std::cerr << "usage: kelvara-cli quick-clean [--yes]\n";
            return 2;
        }
    }
    TimedApp app(gArgc, gArgv);
    auto model = makeModel();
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
    // The model leaves out what the bulk rule refuses; say which and why.
    for (const auto& c : targets)
        if (const auto refusal = BulkEmpty::refusal(c, model->state(c.id).roots, model->home()))
            std::cerr << "kelvara-cli quick-clean: leaving out " << printable(c.id) << ": "
                      << printable(BulkEmpty::describe(*refusal)) << "\n";
    model->confirmQuickClean(ids);
    const int r = runConfirmed(*model, yes, "quick-clean");
    waitIdle(*model);
    finish(model);
    return r == 0 ? 0 : 1;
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
    TimedApp app(gArgc, gArgv);
    auto model = makeModel();
    const CleanCategory* c = findCategory(*model, words[0]);
    if (!c || c->kind != CategoryKind::folders) {
        std::cerr << "kelvara-cli tidy: " << printable(words[0]) << " is not a folder category\n";
        return 2;
    }
    const CleanCategory category = *c;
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
    return r != 0 ? 1 : failed ? 1 : 0;
}

int runSnapshots(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::cerr << "usage: kelvara-cli snapshots\n";
        return 2;
    }
    TimedApp app(gArgc, gArgv);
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
    TimedApp app(gArgc, gArgv);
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
                    "quick-clean [--yes]           delete the contents of the quick-clean "
                    "categories (asks first)",
                    runQuickClean);
KELVARA_CLI_COMMAND("tidy",
                    "tidy [--yes] ID [COMMAND]     run a category's own cleaning command, such "
                    "as docker system prune (asks first)",
                    runTidy);
KELVARA_CLI_COMMAND("snapshots", "snapshots                     list the local snapshots",
                    runSnapshots);
KELVARA_CLI_COMMAND("runtimes", "runtimes                      list the simulator runtimes",
                    runRuntimes);

}  // namespace kelvara::cli

#endif  // KELVARA_HAVE_MODEL
