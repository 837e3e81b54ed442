// kelvara-cli: the command-line companion. It shares the engine with the window.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"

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
