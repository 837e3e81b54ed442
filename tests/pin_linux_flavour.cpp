// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into every test program: each runs the flavour users get here,
// Linux, whatever the machine is and whatever the environment says, before
// anything asks which flavour the process follows. Tests of the macOS
// flavour pass its services explicitly (FlavourServices::of, the model's
// configuration) or set KELVARA_PLATFORM for the programs they start; the
// model flows and the window's end-to-end tests run under both.
#include <cstdlib>

namespace {
const bool pinned = [] { return ::setenv("KELVARA_PLATFORM", "linux", 1) == 0; }();
}  // namespace
