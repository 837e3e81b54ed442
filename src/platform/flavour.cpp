// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/flavour.h"

#include <cstdlib>
#include <string>

namespace kelvara::Platform {

Flavour builtFlavour() {
#ifdef __APPLE__
    return Flavour::macos;
#else
    return Flavour::gnuLinux;
#endif
}

std::optional<Flavour> flavourNamed(std::string_view name) {
    if (name == "macos") return Flavour::macos;
    if (name == "linux") return Flavour::gnuLinux;
    return std::nullopt;
}

const char* flavourName(Flavour f) {
    return f == Flavour::macos ? "macos" : "linux";
}

const char* flavourNames() {
    return "macos, linux";
}

namespace {
struct Choice {
    Flavour flavour;
    std::string unknown;
};

const Choice& choice() {
    static const Choice value = [] {
        Choice c{builtFlavour(), {}};
        if (const char* v = std::getenv("KELVARA_PLATFORM"); v && *v) {
            if (auto f = flavourNamed(v))
                c.flavour = *f;
            else
                c.unknown = v;
        }
        return c;
    }();
    return value;
}
}  // namespace

Flavour flavour() {
    return choice().flavour;
}

std::string_view unknownFlavourRequest() {
    return choice().unknown;
}

}  // namespace kelvara::Platform
