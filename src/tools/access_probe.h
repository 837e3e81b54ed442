// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program may read the folders the system protects, judged by
// listing a probe folder that only programs with full disk access may list.
#pragma once

#include <string>
#include <vector>

namespace kelvara {

enum class AccessProbeResult { granted, denied, cannotTell };

namespace AccessProbe {

// The probe folder for a home folder: home + "/Library/Safari".
std::string probeFolder(const std::string& home);

// cannotTell when the probe folder is missing or not a folder; otherwise
// granted when it can be listed and denied when it cannot.
AccessProbeResult check(const std::string& home);

// The places of `places` that exist as folders and that this user cannot
// list (so a scan would measure them short), in the order given.
std::vector<std::string> unreadablePlaces(const std::vector<std::string>& places);

// The settings link for the permission.
inline constexpr const char* kSettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

}  // namespace AccessProbe
}  // namespace kelvara
