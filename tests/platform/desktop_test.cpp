// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "fixtures/temp_dir.h"
#include "fixtures/wait_here.h"

namespace kelvara {
namespace {

using Status = Platform::RevealOutcome::Status;

TEST(DesktopFileUri, PercentEncodesEveryByteButUnreservedOnes) {
    struct Case {
        std::string path, uri;
    } cases[] = {
        {"/home/u/a.txt", "file:///home/u/a.txt"},
        {"/a b/100%", "file:///a%20b/100%25"},
        {"/x,y#z?w", "file:///x%2Cy%23z%3Fw"},
        {"/\xFF\xFE", "file:///%FF%FE"},
        {"/日", "file:///%E6%97%A5"},
        {"/'\"", "file:///%27%22"},
    };
    for (const auto& c : cases) EXPECT_EQ(Platform::fileUri(c.path), c.uri);
}

// Whether a process is still there in any form: running, sleeping, or a
// zombie nobody reaped.
bool present(pid_t pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}
// Whether it still runs (a killed process that its new parent has not
// reaped yet runs no more).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

bool endsSoon(pid_t pid) {
    return fixtures::waitHere([&] { return !running(pid); }, fixtures::kWaitMs, 10);
}

// Stand-ins for the bus clients and the opener in a fixture folder. Each
// appends its name and arguments to `calls`, and the process ids of itself
// and of what it started to `pids`, then acts as its mode says.
struct Desktop {
    fixtures::TempDir dir{"kelvara-desktop"};
    std::string calls = dir.sub("calls");
    std::string pids = dir.sub("pids");  // the stand-ins themselves
    std::string kids = dir.sub("kids");  // what they started

    std::string standIn(const std::string& name, const std::string& mode) {
        std::string body =
            "echo \"" + name + " $*\" >> '" + calls + "'\necho $$ >> '" + pids + "'\n";
        if (mode == "ok") body += "exit 0\n";
        if (mode == "fail") body += "echo 'no bus' >&2\nexit 3\n";
        // A helper that never answers, with a child of its own that never
        // ends either: both must be gone afterwards.
        if (mode == "hang") body += "sleep 100000 &\necho $! >> '" + kids + "'\nwait\n";
        // One that fails but leaves a helper of its own behind.
        if (mode == "leave") body += "sleep 100000 &\necho $! >> '" + kids + "'\nexit 4\n";
        return fixtures::writeScript(dir.sub(name), body);
    }
    std::vector<std::string> callLines() const {
        std::vector<std::string> out;
        std::istringstream in(fixtures::readText(calls));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    static std::vector<pid_t> pidsIn(const std::string& file) {
        std::vector<pid_t> out;
        std::istringstream in(fixtures::readText(file));
        for (pid_t pid; in >> pid;) out.push_back(pid);
        return out;
    }
};

TEST(DesktopReveal, AsksTheBusThenTheOpenerAndLeavesNoProgramRunning) {
    struct Case {
        const char* name;
        const char* dbusSend;  // a mode, or "" for no program there
        const char* gdbus;
        const char* opener;
        Status status;
        const char* lastProgram;  // the program the outcome names
        std::vector<std::string> called;
    };
    const std::vector<Case> cases = {
        {"the bus answers", "ok", "ok", "ok", Status::shown, "dbus-send", {"dbus-send"}},
        {"gdbus when dbus-send is missing", "", "ok", "ok", Status::shown, "gdbus", {"gdbus"}},
        {"no bus: the opener",
         "fail",
         "",
         "ok",
         Status::shown,
         "xdg-open",
         {"dbus-send", "xdg-open"}},
        {"a bus client that hangs is killed",
         "hang",
         "",
         "ok",
         Status::shown,
         "xdg-open",
         {"dbus-send", "xdg-open"}},
        {"the opener fails",
         "fail",
         "",
         "fail",
         Status::failed,
         "xdg-open",
         {"dbus-send", "xdg-open"}},
        {"the opener fails and leaves a helper",
         "",
         "",
         "leave",
         Status::failed,
         "xdg-open",
         {"xdg-open"}},
        {"the opener hangs",
         "fail",
         "",
         "hang",
         Status::timedOut,
         "xdg-open",
         {"dbus-send", "xdg-open"}},
        {"nothing is installed", "", "", "", Status::notStarted, "xdg-open", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        Platform::RevealTools tools;
        tools.dbusSend = *c.dbusSend ? d.standIn("dbus-send", c.dbusSend) : d.dir.sub("none1");
        tools.gdbus = *c.gdbus ? d.standIn("gdbus", c.gdbus) : d.dir.sub("none2");
        tools.opener = *c.opener ? d.standIn("xdg-open", c.opener) : d.dir.sub("xdg-open");
        tools.busSeconds = 1;
        tools.openerSeconds = 1;
        const std::string item = d.dir.sub("place/a b.txt");

        const Platform::RevealOutcome outcome = Platform::reveal({item}, tools);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.shown(), c.status == Status::shown);
        EXPECT_EQ(outcome.program, d.dir.sub(c.lastProgram));
        EXPECT_EQ(outcome.exitStatus != 0, c.status == Status::failed);
        EXPECT_EQ(outcome.seconds, c.status == Status::timedOut ? 1 : 0);
        EXPECT_EQ(outcome.error, c.status == Status::notStarted ? ENOENT : 0);

        const auto lines = d.callLines();
        ASSERT_EQ(lines.size(), c.called.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), c.called[i]);
            // The bus is given the item, the opener its folder.
            const std::string uri =
                Platform::fileUri(c.called[i] == "xdg-open" ? d.dir.sub("place") : item);
            EXPECT_NE(lines[i].find(uri), std::string::npos) << lines[i];
        }
        // Every program started has ended: those started directly are
        // reaped (not even a zombie is left), what they started is killed.
        const auto direct = Desktop::pidsIn(d.pids);
        EXPECT_EQ(direct.size(), c.called.size());
        for (pid_t pid : direct) EXPECT_FALSE(present(pid)) << pid;
        const auto kids = Desktop::pidsIn(d.kids);
        const bool leavesKid = std::string(c.opener) == "hang" ||
                               std::string(c.dbusSend) == "hang" ||
                               std::string(c.opener) == "leave";
        EXPECT_EQ(kids.size(), leavesKid ? 1u : 0u);
        // A SIGKILL is acted on as the process is next scheduled.
        for (pid_t pid : kids) EXPECT_TRUE(endsSoon(pid)) << pid;
    }
}

TEST(DesktopReveal, NothingToShowStartsNothing) {
    Desktop d;
    Platform::RevealTools tools;
    tools.dbusSend = d.standIn("dbus-send", "ok");
    tools.opener = d.standIn("xdg-open", "ok");
    EXPECT_TRUE(Platform::reveal({}, tools).shown());
    EXPECT_TRUE(d.callLines().empty());
}

}  // namespace
}  // namespace kelvara
