// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin_protocol.h"

#include <charconv>
#include <limits>

namespace kelvara::AdminProtocol {

namespace {

bool plain(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '+' || c == ',' || c == '=' || c == '@' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is never written, so never read
}

// The fields of a line split at single spaces; an empty field (two spaces,
// a space at either end) makes the line unreadable.
std::optional<std::vector<std::string_view>> split(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t sp = line.find(' ', start);
        const std::string_view f =
            line.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start);
        if (f.empty()) return std::nullopt;
        out.push_back(f);
        if (sp == std::string_view::npos) return out;
        start = sp + 1;
    }
}

template <typename T>
std::optional<T> number(std::string_view s) {
    if (s.empty() || s.size() > 20) return std::nullopt;
    const bool negative = s[0] == '-';
    if (negative && !std::numeric_limits<T>::is_signed) return std::nullopt;
    // One spelling per number: no leading zeros, no "-0".
    const std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || negative)))
        return std::nullopt;
    T value{};
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return value;
}

// Calls fn with each line (without its "\n"); the last piece, when the text
// does not end with "\n", is passed with complete = false.
template <typename Fn>
void eachLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            fn(text.substr(start), false);
            return;
        }
        if (!fn(text.substr(start, nl - start), true)) return;
        start = nl + 1;
    }
}

std::optional<Reason> reasonOf(std::string_view w) {
    for (Reason r : {Reason::changed, Reason::owner, Reason::link, Reason::invalid,
                     Reason::protectedPlace, Reason::removal, Reason::stopped})
        if (w == reasonWord(r)) return r;
    return std::nullopt;
}

std::optional<How> howOf(std::string_view w) {
    for (How h : {How::exited, How::killed, How::timeout, How::stopped, How::unavailable})
        if (w == howWord(h)) return h;
    return std::nullopt;
}

std::optional<Answer> parseAnswer(const std::vector<std::string_view>& f) {
    Answer a;
    if (f.size() < 3) return std::nullopt;
    auto index = number<std::size_t>(f[1]);
    if (!index) return std::nullopt;
    a.index = *index;
    if (f[0] == "removed" && f.size() == 3) {
        auto path = decodeField(f[2]);
        if (!path) return std::nullopt;
        a.kind = Answer::Kind::removed;
        a.path = std::move(*path);
        return a;
    }
    if (f[0] == "kept" && f.size() == 6) {
        auto path = decodeField(f[2]);
        auto error = number<int>(f[3]);
        auto reason = reasonOf(f[4]);
        auto where = decodeField(f[5]);
        if (!path || !error || !reason || !where) return std::nullopt;
        a.kind = Answer::Kind::kept;
        a.path = std::move(*path);
        a.error = *error;
        a.reason = *reason;
        a.where = std::move(*where);
        return a;
    }
    if (f[0] == "ran" && f.size() == 7) {
        auto status = number<int>(f[2]);
        auto signal = number<int>(f[3]);
        auto how = howOf(f[4]);
        auto out = decodeField(f[5]);
        auto err = decodeField(f[6]);
        if (!status || !signal || !how || !out || !err) return std::nullopt;
        a.kind = Answer::Kind::ran;
        a.status = *status;
        a.signal = *signal;
        a.how = *how;
        a.out = std::move(*out);
        a.err = std::move(*err);
        return a;
    }
    return std::nullopt;
}

}  // namespace

std::string encodeField(std::string_view raw) {
    if (raw.empty()) return "~";
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size() + raw.size() / 8);
    for (unsigned char c : raw) {
        if (plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> decodeField(std::string_view field) {
    if (field == "~") return std::string();
    if (field.empty()) return std::nullopt;
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c == '%') {
            if (i + 2 >= field.size()) return std::nullopt;
            const int hi = hexValue(field[i + 1]), lo = hexValue(field[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
            // One spelling per text: a byte that needs no encoding is never encoded.
            if (plain(byte)) return std::nullopt;
            out += static_cast<char>(byte);
            i += 2;
        } else if (plain(c)) {
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string encodeRequest(const Request& request) {
    std::string out(kGreeting);
    out += '\n';
    for (const RequestLine& l : request.lines) {
        if (l.kind == RequestLine::Kind::remove) {
            const Identity& id = l.remove.identity;
            out += "remove " + std::to_string(id.dev) + ' ' + std::to_string(id.ino) + ' ' +
                   std::to_string(id.uid) + ' ' + encodeField(l.remove.path) + '\n';
        } else {
            out += "run " + encodeField(l.run.id);
            for (const auto& a : l.run.args) out += ' ' + encodeField(a);
            out += '\n';
        }
    }
    out += request.hold ? "end hold\n" : "end\n";
    return out;
}

std::optional<Request> parseRequest(std::string_view text, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<Request> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    Request request;
    bool greeted = false, ended = false, bad = false, afterEnd = false;
    std::string problem;
    std::size_t lineNo = 0;
    eachLine(text, [&](std::string_view line, bool complete) {
        ++lineNo;
        if (ended) {
            afterEnd = true;
            return false;
        }
        auto fail = [&](const char* what) {
            bad = true;
            problem = std::string(what) + " (line " + std::to_string(lineNo) + ")";
            return false;
        };
        if (!complete) return fail("cut short");
        if (line.size() > kLongestLine) return fail("line too long");
        if (!greeted) {
            if (line != kGreeting) return fail("not a request of this helper");
            greeted = true;
            return true;
        }
        if (line == "end" || line == "end hold") {
            ended = true;
            request.hold = line == "end hold";
            return true;
        }
        auto fields = split(line);
        if (!fields) return fail("unreadable line");
        const auto& f = *fields;
        RequestLine rl;
        if (f[0] == "remove" && f.size() == 5) {
            auto dev = number<std::uint64_t>(f[1]);
            auto ino = number<std::uint64_t>(f[2]);
            auto uid = number<std::uint32_t>(f[3]);
            auto path = decodeField(f[4]);
            if (!dev || !ino || !uid || !path) return fail("unreadable remove line");
            rl.kind = RequestLine::Kind::remove;
            rl.remove = RemoveItem{std::move(*path), Identity{*dev, *ino, *uid}};
        } else if (f[0] == "run" && f.size() >= 2 && f.size() <= 66) {
            auto id = decodeField(f[1]);
            if (!id) return fail("unreadable run line");
            rl.kind = RequestLine::Kind::run;
            rl.run.id = std::move(*id);
            for (std::size_t i = 2; i < f.size(); ++i) {
                auto arg = decodeField(f[i]);
                if (!arg) return fail("unreadable run line");
                rl.run.args.push_back(std::move(*arg));
            }
        } else {
            return fail("unknown line");
        }
        request.lines.push_back(std::move(rl));
        return true;
    });
    if (bad) return refuse(problem);
    if (afterEnd) return refuse("text after end");
    if (!greeted) return refuse("empty request");
    if (!ended) return refuse("cut short (no end)");
    return request;
}

const char* reasonWord(Reason reason) {
    switch (reason) {
        case Reason::changed:
            return "changed";
        case Reason::owner:
            return "owner";
        case Reason::link:
            return "link";
        case Reason::invalid:
            return "invalid";
        case Reason::protectedPlace:
            return "protected";
        case Reason::removal:
            return "removal";
        case Reason::stopped:
            return "stopped";
    }
    return "removal";
}

const char* howWord(How how) {
    switch (how) {
        case How::exited:
            return "exited";
        case How::killed:
            return "killed";
        case How::timeout:
            return "timeout";
        case How::stopped:
            return "stopped";
        case How::unavailable:
            return "unavailable";
    }
    return "exited";
}

std::string encodeAnswer(const Answer& a) {
    const std::string n = std::to_string(a.index);
    switch (a.kind) {
        case Answer::Kind::removed:
            return "removed " + n + ' ' + encodeField(a.path) + '\n';
        case Answer::Kind::kept:
            return "kept " + n + ' ' + encodeField(a.path) + ' ' + std::to_string(a.error) + ' ' +
                   reasonWord(a.reason) + ' ' + encodeField(a.where) + '\n';
        case Answer::Kind::ran:
            return "ran " + n + ' ' + std::to_string(a.status) + ' ' + std::to_string(a.signal) +
                   ' ' + howWord(a.how) + ' ' + encodeField(a.out) + ' ' + encodeField(a.err) +
                   '\n';
    }
    return {};
}

Reply parseReply(std::string_view text) {
    Reply reply;
    eachLine(text, [&](std::string_view line, bool complete) {
        if (reply.ended) {
            ++reply.garbled;  // nothing may follow the end
            return true;
        }
        if (!complete) {  // a line cut in the middle says nothing for sure
            ++reply.garbled;
            return true;
        }
        // Whatever came before the greeting (the runner's own words) is
        // not the helper's.
        if (!reply.greeted) {
            if (line == kGreeting)
                reply.greeted = true;
            else
                ++reply.garbled;
            return true;
        }
        if (line == "end") {
            reply.ended = true;
            return true;
        }
        auto fields = split(line);
        if (fields && (*fields)[0] == "refused" && fields->size() == 2) {
            if (auto why = decodeField((*fields)[1])) {
                reply.refused = std::move(*why);
                return true;
            }
        }
        std::optional<Answer> a = fields ? parseAnswer(*fields) : std::nullopt;
        if (a)
            reply.answers.push_back(std::move(*a));
        else
            ++reply.garbled;
        return true;
    });
    return reply;
}

}  // namespace kelvara::AdminProtocol
