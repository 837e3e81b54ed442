// SPDX-License-Identifier: GPL-3.0-or-later
// Which platform's behaviour the program follows: macOS or Linux. The choice
// is made once per process, from the platform the program was built for,
// unless KELVARA_PLATFORM ("macos" or "linux") says otherwise at start; the
// macOS behaviour keeps running, and being tested, on a Linux machine that way.
#pragma once

#include <optional>
#include <string_view>

namespace kelvara {

// (Not "linux": the preprocessors of GNU mode, moc among them, define it.)
enum class Flavour { macos, gnuLinux };

namespace Platform {

// The flavour of the platform this program was built for.
Flavour builtFlavour();

// "macos" and "linux" name the two flavours; anything else names none.
std::optional<Flavour> flavourNamed(std::string_view name);
const char* flavourName(Flavour f);
// Every name, for messages: "macos, linux".
const char* flavourNames();

// The flavour of this process: KELVARA_PLATFORM when it names one, else the
// built one. Read once, on first use, and then kept.
Flavour flavour();

// The text of KELVARA_PLATFORM when it is set and names no flavour (the
// programs warn about it at start); empty otherwise.
std::string_view unknownFlavourRequest();

}  // namespace Platform
}  // namespace kelvara
