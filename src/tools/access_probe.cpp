// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/access_probe.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace kelvara::AccessProbe {

std::string probeFolder(const std::string& home) {
    return home + "/Library/Safari";
}

namespace {

// cannotTell when the folder is missing or not a folder; otherwise whether
// it can be listed to its end.
AccessProbeResult listFolder(const std::string& folder) {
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

}  // namespace

AccessProbeResult check(const std::string& home) {
    return listFolder(probeFolder(home));
}

std::vector<std::string> unreadablePlaces(const std::vector<std::string>& places) {
    std::vector<std::string> out;
    for (const auto& place : places)
        if (listFolder(place) == AccessProbeResult::denied) out.push_back(place);
    return out;
}

}  // namespace kelvara::AccessProbe
