// SPDX-License-Identifier: GPL-3.0-or-later
// `kelvara-cli catalog [--json]`: the built-in categories for this machine.
#include <nlohmann/json.hpp>

#include <iostream>

#include "catalog/catalog.h"
#include "cli/command.h"
#include "cli/json_writer.h"

namespace kelvara::cli {
namespace {

int runCatalog(const std::vector<std::string>& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json") {
            json = true;
        } else {
            std::cerr << "kelvara-cli catalog: unknown argument '" << printable(a)
                      << "'\nusage: kelvara-cli catalog [--json]\n";
            return 2;
        }
    }
    const auto categories = flavour().categories();
    if (json) {
        auto array = nlohmann::json::array();
        for (const auto& c : categories) {
            array.push_back({{"id", c.id},
                             {"group", c.group},
                             {"name", c.name},
                             {"icon", c.icon},
                             {"detail", c.detail},
                             {"risk", Catalog::riskName(c.risk)},
                             {"kind", Catalog::kindName(c.kind)},
                             {"patterns", c.patterns},
                             {"scanOnLaunch", c.scanOnLaunch},
                             {"quickClean", c.quickClean}});
        }
        std::cout << jsonText(array) << "\n";
        return 0;
    }
    std::string group;
    for (const auto& c : categories) {
        if (c.group != group) {
            group = c.group;
            std::cout << "\n" << group << "\n";
        }
        std::cout << "  " << c.id << "  " << c.name << "  [" << Catalog::riskName(c.risk) << ", "
                  << Catalog::kindName(c.kind) << (c.scanOnLaunch ? ", launch" : "")
                  << (c.quickClean ? ", quick clean" : "") << "]\n";
        for (const auto& p : c.patterns) std::cout << "      " << printable(p) << "\n";
    }
    return 0;
}

}  // namespace

KELVARA_CLI_COMMAND("catalog",
                    "catalog [--json]            the built-in categories for this machine",
                    runCatalog);

}  // namespace kelvara::cli
