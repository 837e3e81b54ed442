#include "tools/access_probe.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/desktop.h"

namespace kelvara::AccessProbe {

std::string probeFolder(const std::string& home) {
    return home + "/Library/Safari";
}

AccessProbeResult check(const std::string& home) {
    std::string folder = probeFolder(home);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return AccessProbeResult::cannotTell;
    DIR* d = opendir(folder.c_str());
    if (!d) return AccessProbeResult::denied;
    // A listing that breaks off part way counts as refused, like a failed open.
    bool ok = true;
    for (;;) {
        errno = 0;
        if (!readdir(d)) {
            ok = errno == 0;
            break;
        }
    }
    closedir(d);
    return ok ? AccessProbeResult::granted : AccessProbeResult::denied;
}

void openSettings() {
#ifdef __APPLE__
    Platform::openUrl(kSettingsUrl);
#else
    // Linux has no such permission and no pane to open: nothing to do.
#endif
}

}  // namespace kelvara::AccessProbe
