// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli: the command-line companion. It shares the engine with the window.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/flavour.h"
#include "platform/limits.h"
#include "platform/paths.h"
#include "tools/flavour_services.h"

namespace {
int help() {
    std::cout << "usage: kelvara-cli COMMAND [ARGS...]\n\ncommands:\n";
    const kelvara::FlavourProfile& profile = kelvara::cli::flavour().profile();
    for (const auto& c : kelvara::cli::commands())
        std::cout << "  " << kelvara::cli::usageLine(c, profile) << "\n";
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    kelvara::Platform::raiseOpenFileLimit();
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0)
        return argc < 2 ? (help(), 2) : help();
    // A home that is relative, empty, dangling or a file would put a Trash
    // under the working folder or have folders made for a home nobody has.
    const kelvara::Platform::HomeCheck home = kelvara::Platform::checkHome();
    if (!home.problem.empty()) {
        std::cerr << "kelvara-cli: " << kelvara::cli::printable(home.problem)
                  << "; set HOME to your home folder\n";
        return 2;
    }
    ::setenv("HOME", home.home.c_str(), 1);
    if (const auto unknown = kelvara::Platform::unknownFlavourRequest(); !unknown.empty())
        std::cerr << "kelvara-cli: KELVARA_PLATFORM='"
                  << kelvara::cli::printable(std::string(unknown)) << "' names no flavour ("
                  << kelvara::Platform::flavourNames() << "); using "
                  << kelvara::cli::flavour().name() << "\n";
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : kelvara::cli::commands())
        if (c.name == std::string_view(argv[1])) return c.run(args);
    std::cerr << "kelvara-cli: unknown command '" << argv[1] << "' (try 'kelvara-cli help')\n";
    return 2;
}
