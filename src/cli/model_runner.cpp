// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef KELVARA_HAVE_MODEL

#include "cli/model_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <iostream>

#include "catalog/fmt.h"
#include "cli/command.h"

namespace kelvara::cli {

namespace {

using Status = CategoryState::Status;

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

}  // namespace

TimedApp::TimedApp() : QCoreApplication(gArgc, gArgv) {}

bool TimedApp::notify(QObject* receiver, QEvent* event) {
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

void waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void waitIdle(AppModel& model) {
    waitUntil([&] { return !model.hasRunningTasks(); });
}

void ModelEnd::operator()(AppModel* model) const {
    delete model;
    AppModel::waitForBackgroundTasks(60000);
}

ModelPtr makeModel() {
    AppModel::Config config = AppModel::Config::forThisMachine(services());
    config.initialSelection.reset();  // no window, nothing to select
    return ModelPtr(new AppModel(std::move(config)));
}

const CleanCategory* findCategory(const AppModel& model, const std::string& id) {
    for (const auto& c : model.categories())
        if (c.id == id) return &c;
    return nullptr;
}

void printLines(std::ostream& out, const std::string& text) {
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        out << printable(text.substr(i, j - i)) << "\n";
        i = j + 1;
    }
}

int combinedExit(int a, int b) {
    auto rank = [](int s) { return s == kExitDone ? 0 : s == kExitSkipped ? 1 : 2; };
    return rank(a) >= rank(b) ? a : b;
}

int runConfirmed(AppModel& model, bool yes, const char* cmd) {
    // The confirmation is prepared off the event loop's thread.
    const std::size_t logAtStart = model.log().size();
    waitUntil([&] { return !model.confirmationPending(); });
    if (model.notice()) {
        // Nothing to delete, or nothing could be read: the latter is logged
        // as an error and fails the command.
        bool unreadable = false;
        for (std::size_t i = logAtStart; i < model.log().size(); ++i)
            unreadable = unreadable || model.log()[i].isError;
        printLines(unreadable ? std::cerr : std::cout, *model.notice());
        model.setNotice(std::nullopt);
        return unreadable ? 1 : 0;
    }
    if (!model.pendingAction()) return 0;
    bool failed = false, skipped = false;
    const QMetaObject::Connection results = QObject::connect(
        &model, &AppModel::deletionFinished, [&failed, &skipped](const DeletionResult& r) {
            failed = failed || !r.succeeded();
            skipped = skipped || !r.protectedPaths.empty();
        });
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
    return failed ? kExitFailed : skipped ? kExitSkipped : kExitDone;
}

ScanRun scanAndWait(AppModel& model, const std::vector<CleanCategory>& targets, bool progress,
                    const std::function<bool()>& keep) {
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
    // `keep` is asked as soon as every scan knows its roots: the row's new
    // state is told before its walk is handed on, so a refusal stops it
    // before it reads anything.
    bool asked = !keep;
    auto askOnce = [&] {
        if (asked) return;
        for (const auto& c : targets)
            if (model.findingRoots(c.id)) return;
        asked = true;
        if (!keep()) {
            run.refused = true;
            for (const auto& c : targets) model.stopScan(c.id);
        }
    };
    QObject::connect(&model, &AppModel::categoryStateChanged, &model, [&](const std::string&) {
        draw(false);
        askOnce();
    });
    for (const auto& c : targets) model.scan(c);
    askOnce();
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

void finish(ModelPtr& model) {
    model.reset();  // waits for its tasks
}

}  // namespace kelvara::cli

#endif  // KELVARA_HAVE_MODEL
