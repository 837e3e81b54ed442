// SPDX-License-Identifier: GPL-3.0-or-later
// Root's part of Kelvara: what the administrator helper (kelvara-admin-helper,
// started through pkexec) does with a request, and what Kelvara does itself
// in the same code when it already runs as root. It removes the confirmed
// items only while each is still the file that was confirmed, and runs only
// the commands of a fixed table with arguments that match strict patterns,
// so root never runs a text it was handed. See AdminProtocol for the lines.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/protected_places.h"
#include "tools/admin_protocol.h"
#include "tools/shell.h"
#include "tools/tool_config.h"

namespace kelvara::AdminHelper {

// The helper's name, installed in Kelvara's libexec folder or built beside
// the programs.
inline constexpr const char* kProgramName = "kelvara-admin-helper";

// The command line a table command runs: its program found as root's
// programs are (ProgramFinder, RunAs::administrator) and its arguments
// checked. Nothing, with *why set, for an unknown id, arguments that do not
// match, or a program that is not installed safely.
std::optional<Shell::CommandLine> commandLineFor(const AdminProtocol::CommandItem& command,
                                                 const ToolConfig& tools,
                                                 std::string* why = nullptr);

// The time limit of a table command (listing or pruning).
std::chrono::milliseconds timeLimitOf(const std::string& id);

// What one request's removals share: the trashes whose items were removed
// (with their names in files/), and the folder the last item was found in
// (items of one folder are many; it is opened from "/" once for them).
class Removals {
  public:
    Removals() = default;
    ~Removals();
    Removals(const Removals&) = delete;
    Removals& operator=(const Removals&) = delete;

    std::map<std::string, std::vector<std::string>> trashes;
    std::string folderPath;
    int folderFd = -1;
    // The protected places of the user the work is for (see handle()): an
    // item that is one or holds one is refused, and removal keeps them.
    ProtectedPlaces::IdSet places;
    ProtectedPlaces::IdSet holders;
};

// Removes one item, its folder opened from "/" without following a link,
// only when it is still the file (device and inode) and owner given; never
// leaves its file system. A trashed item is noted in `removals`: handle()
// then removes its info file and its directorysizes line, as the trash's
// owner.
AdminProtocol::Answer removeItem(const AdminProtocol::RemoveItem& item, std::size_t index,
                                 Removals& removals);

// Carries out a request line by line, handing each answer to `answer` as it
// is made. Once `stop` is set, what is left is answered "stopped" and a
// running command is ended.
// The protected places are those of the user whose home is `home` (empty:
// this process's own).
void handle(const AdminProtocol::Request& request, const ToolConfig& tools,
            const Shell::StopFlag& stop,
            const std::function<void(const AdminProtocol::Answer&)>& answer,
            const std::string& home = {});

// The helper program: reads a request from `in` up to its "end", answers
// on `out` (greeting, one line per item, "end"); after "end hold" the end of
// `in` stops the work, as `stop` (set by a signal) always does. Returns the
// exit status: 0 when every line was done, 1 when some item was kept or a
// command failed, 2 when the request was refused.
int serve(int in, int out, const ToolConfig& tools, const Shell::StopFlag& stop,
          const std::string& home = {});

}  // namespace kelvara::AdminHelper
