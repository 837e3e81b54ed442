// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of subcommands and the helpers they share.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/path_text.h"

namespace kelvara::cli {

namespace {
std::vector<Command>& registry() {
    static std::vector<Command> list;
    return list;
}
}  // namespace

bool registerCommand(const Command& command) {
    registry().push_back(command);
    return true;
}

const std::vector<Command>& commands() {
    return registry();
}

std::string usageLine(const Command& command, const FlavourProfile& profile) {
    std::string line = command.usage;
    if (command.usageNote) line += " (" + profile.words.*command.usageNote + ")";
    return line;
}

const FlavourServices::Shared& services() {
    static const FlavourServices::Shared s = FlavourServices::forThisProcess();
    return s;
}

bool stdinIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}
bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool askYesNo(const std::string& question) {
    if (!stdinIsTerminal()) return false;
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "はい";
}

std::string printable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [&](unsigned char c) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            hex(c);
            ++i;
            continue;
        }
        const std::size_t len = PathText::utf8SequenceLength(s, i);
        if (len == 0) {
            hex(c);
            ++i;
            continue;
        }
        // The C1 controls (U+009B is a whole terminal escape on its own),
        // the line separators and the bidirectional controls are written as
        // their code points: the window shows none of them as they are.
        const auto c1 = len > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
        const bool c1Control = len == 2 && c == 0xC2 && c1 < 0xA0;
        const bool separator =
            len == 3 && c == 0xE2 && c1 == 0x80 && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9');
        if (c1Control || separator || PathText::isBidiControl(s, i, len)) {
            unsigned code = 0;
            if (len == 2)
                code = ((c & 0x1Fu) << 6) | (c1 & 0x3Fu);
            else
                code = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) |
                       (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", code);
            out += buf;
            i += len;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
    return out;
}

std::string currentFolder() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::optional<std::string> absolutePath(const std::string& arg) {
    if (arg.empty()) return std::nullopt;
    std::string joined = arg;
    if (arg[0] != '/') {
        const std::string cwd = currentFolder();
        if (cwd.empty()) return std::nullopt;
        joined = cwd + "/" + arg;
    }
    std::string out;
    std::size_t i = 0;
    while (i < joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string piece = joined.substr(i, j - i);
        if (!piece.empty() && !(piece == "." && j < joined.size())) out += "/" + piece;
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

}  // namespace kelvara::cli
