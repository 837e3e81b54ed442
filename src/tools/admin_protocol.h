// SPDX-License-Identifier: GPL-3.0-or-later
// The line protocol between Kelvara and its administrator helper
// (kelvara-admin-helper, run through pkexec). Both directions are lines of
// ASCII ending in "\n", fields separated by one space. Every path or text
// field is percent-encoded (see encodeField), so a name holding a space, a
// line break or any other byte travels as exactly one field.
//
// Request (Kelvara -> helper, the helper's standard input):
//   KELVARA-ADMIN 1
//   remove DEV INO UID PATH      an item confirmed for removal: the device,
//                                inode and owner it had when it was refused
//   run ID [ARG...]              a command of the helper's fixed table
//   end | end hold
// Nothing is done unless the whole request, up to "end", was read and every
// line in it understood. After "end hold" the helper's standard input stays
// open: when it reaches its end (Kelvara stopped the work, or quit), the
// helper stops the command running and answers what is left as "stopped".
// After a plain "end" (a request from a file) the input's end means nothing.
//
// Answer (helper -> Kelvara, its standard output), one line per request
// line, N being the request line's index among the remove/run lines:
//   KELVARA-ADMIN 1
//   removed N PATH
//   kept N PATH ERRNO REASON WHERE
//   ran N STATUS SIGNAL HOW OUT ERR
//   refused REASON               the request as a whole (then nothing was done)
//   end
// REASON of kept: changed (another file is at the path), owner (the owner
// is not the one seen), link (a folder on the way is a symbolic link),
// invalid (not an absolute path naming an item), protected (the item is a
// protected place or holds one: the home, a user or key folder, a system
// folder), removal (the removal failed at WHERE with ERRNO; EBUSY when a
// protected place or mount point inside was kept), stopped (not reached
// before the stop).
// HOW of ran: exited, killed (by a signal), timeout (past its time limit),
// stopped, unavailable (the program is not installed safely).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::AdminProtocol {

inline constexpr std::string_view kGreeting = "KELVARA-ADMIN 1";
// A request line longer than this is not read (no path is that long).
inline constexpr std::size_t kLongestLine = 256 * 1024;

// Bytes outside A-Z a-z 0-9 / . _ + , = @ - as %XX (upper-case hex); the
// empty text as "~" (which is otherwise always encoded).
std::string encodeField(std::string_view raw);
// The inverse; nothing for a field that is not a valid encoding.
std::optional<std::string> decodeField(std::string_view field);

struct Identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t uid = 0;
};

struct RemoveItem {
    std::string path;
    Identity identity;
};

struct CommandItem {
    std::string id;
    std::vector<std::string> args;
};

// One remove or run line, in request order.
struct RequestLine {
    enum class Kind { remove, run };
    Kind kind = Kind::remove;
    RemoveItem remove;
    CommandItem run;
};

struct Request {
    std::vector<RequestLine> lines;
    bool hold = false;  // "end hold": the input's end afterwards is the word to stop
};

std::string encodeRequest(const Request& request);

// Reads a request from a stream's text; nothing with *why set when it is
// cut short (no "end"), holds a line that is not understood, or too many.
std::optional<Request> parseRequest(std::string_view text, std::string* why = nullptr);

enum class Reason { changed, owner, link, invalid, protectedPlace, removal, stopped };
const char* reasonWord(Reason reason);

enum class How { exited, killed, timeout, stopped, unavailable };
const char* howWord(How how);

struct Answer {
    enum class Kind { removed, kept, ran };
    Kind kind = Kind::removed;
    std::size_t index = 0;
    // removed / kept
    std::string path;
    int error = 0;
    Reason reason = Reason::removal;
    std::string where;
    // ran
    int status = 0;
    int signal = 0;
    How how = How::exited;
    std::string out;
    std::string err;
};

std::string encodeAnswer(const Answer& answer);

// What Kelvara read back from the helper.
struct Reply {
    bool greeted = false;  // the first line was the greeting
    bool ended = false;    // the last line was "end": the helper answered all it meant to
    std::optional<std::string> refused;  // the request as a whole was refused
    std::vector<Answer> answers;         // in the order read
    std::size_t garbled = 0;             // lines that were not understood
};

// Reads a reply; never fails (a cut or garbled stream gives what could be read).
Reply parseReply(std::string_view text);

}  // namespace kelvara::AdminProtocol
