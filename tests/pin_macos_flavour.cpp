// Linked into every test program: the existing tests describe the macOS
// flavour, so each program runs it whatever the machine is, before anything
// asks which flavour the process follows. Tests of the Linux flavour pass it
// explicitly (catalog, model configuration) or set KELVARA_PLATFORM for the
// programs they start.
#include <cstdlib>

namespace {
const bool pinned = [] { return ::setenv("KELVARA_PLATFORM", "macos", 1) == 0; }();
}  // namespace
