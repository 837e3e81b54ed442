// Where the external programs live. Production code uses the fixed defaults;
// tests pass a configuration that points at stand-in programs. Nothing here
// is read from the environment.
#pragma once

#include <string>

namespace kelvara {

struct ToolConfig {
    std::string osascript = "/usr/bin/osascript";
    std::string pkexec = "/usr/bin/pkexec";
    std::string sh = "/bin/sh";
    std::string rm = "/bin/rm";
    std::string tmutil = "/usr/bin/tmutil";
    std::string xcrun = "/usr/bin/xcrun";
    // Administrator rights through the script runner (macOS) or through
    // pkexec (Linux). The default follows the platform the program was built for.
#ifdef __APPLE__
    bool adminViaOsascript = true;
#else
    bool adminViaOsascript = false;
#endif
};

}  // namespace kelvara
