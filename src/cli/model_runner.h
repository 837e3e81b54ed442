// SPDX-License-Identifier: GPL-3.0-or-later
// The shared runner of kelvara-cli's commands that drive the application
// model itself (scan, clean, quick-clean, tidy, snapshots, runtimes): an event
// loop like the window's, the model's confirmations asked on the terminal,
// scans waited for with Ctrl-C honoured.
#pragma once

#ifdef KELVARA_HAVE_MODEL

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/app_model.h"

namespace kelvara::cli {

// The application object, timing every event it delivers: each delivery is
// one step of the GUI thread, and the longest one is what a window would
// have stuttered for.
class TimedApp : public QCoreApplication {
  public:
    TimedApp();  // with the program's own fixed arguments
    bool notify(QObject* receiver, QEvent* event) override;

    std::chrono::steady_clock::duration longest{};
    long long steps = 0;

  private:
    int depth_ = 0;
};

// Runs the event loop until `done` says so.
void waitUntil(const std::function<bool()>& done);
// Until no background task of the model runs.
void waitIdle(AppModel& model);

// The model of a command. Ending it also waits for the background tasks it
// started (its start-up probes among them), so that none is still running
// when the program exits, whichever way the command returns.
struct ModelEnd {
    void operator()(AppModel* model) const;
};
using ModelPtr = std::unique_ptr<AppModel, ModelEnd>;

// The model for this machine, with nothing selected at start.
ModelPtr makeModel();
const CleanCategory* findCategory(const AppModel& model, const std::string& id);

// Prints text that may hold line breaks, each line made safe for a terminal.
void printLines(std::ostream& out, const std::string& text);

// The exit statuses of the commands (the manual page lists them).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;   // an item not removed, a command failed, declined
inline constexpr int kExitUsage = 2;    // a usage error, or refused before anything was done
inline constexpr int kExitSkipped = 4;  // the rest was done, but something was skipped
inline constexpr int kExitInterrupted = 130;

// The status of two parts of one run: a failure outweighs a skip, a skip a success.
int combinedExit(int a, int b);

// Runs one confirmation of the model to its end: the deletion, the optional
// administrator retry, the notice. Returns 0, 1 (something failed or was
// declined), 3 (refused without a terminal) or 4 (items the system protects
// were skipped). The status comes from the deletions' results, never from
// their texts.
int runConfirmed(AppModel& model, bool yes, const char* cmd);

struct ScanRun {
    bool interrupted = false;  // Ctrl-C stopped it
    bool refused = false;      // stopped because `keep` said no
};

// Scans the categories and waits for them, with a progress line on standard
// error when `progress`. `keep`, when given, is asked once the scans have
// found their roots, before the last of them starts its walk; when it says
// no, the scans are stopped.
ScanRun scanAndWait(AppModel& model, const std::vector<CleanCategory>& targets, bool progress,
                    const std::function<bool()>& keep = {});

// Ends the model and waits for walks that have not noticed yet.
void finish(ModelPtr& model);

}  // namespace kelvara::cli

#endif  // KELVARA_HAVE_MODEL
