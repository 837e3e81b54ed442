// kelvara-cli: the command-line companion. It shares the engine with the window.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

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
        out.append(s, i, len);
        i += len;
    }
    return out;
}

}  // namespace kelvara::cli

namespace {
int help() {
    std::cout << "usage: kelvara-cli COMMAND [ARGS...]\n\ncommands:\n";
    for (const auto& c : kelvara::cli::commands()) std::cout << "  " << c.usage << "\n";
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0)
        return argc < 2 ? (help(), 2) : help();
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : kelvara::cli::commands())
        if (c.name == std::string_view(argv[1])) return c.run(args);
    std::cerr << "kelvara-cli: unknown command '" << argv[1] << "' (try 'kelvara-cli help')\n";
    return 2;
}
