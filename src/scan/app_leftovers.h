// SPDX-License-Identifier: GPL-3.0-or-later
// Finders for places the desktop leaves behind: the folders of apps that are
// no longer installed, installers and disk images in the Downloads folder,
// kernels that the package manager would remove, and the caches of video
// projects not worked on lately. Blocking file reads, run off the GUI thread.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::AppLeftovers {

// ~/.var/app/ID folders of Flatpak apps with no deployment: an app counts
// as removed when no installation (the user's ~/.local/share/flatpak/app,
// the system's /var/lib/flatpak/app, given as `deployments`) holds a folder
// named ID. Nothing when no installation folder is given (Flatpak's own
// files cannot be seen, so nothing is known to be removed).
std::vector<std::string> removedFlatpakData(const std::string& appData,
                                            const std::vector<std::string>& deployments);

// The folders of the extra system installations that Flatpak's
// installations.d/*.conf files name ("Path=" of each section).
std::vector<std::string> extraFlatpakInstallations(const std::string& installationsD);

// An app installed from a package (or by hand) that keeps a folder of its own
// in the home: the folder is left over when none of the places where the app
// installs its program exists.
struct NativeApp {
    std::string folder;                 // below the home, e.g. ".config/discord"
    std::vector<std::string> programs;  // absolute, e.g. "/usr/bin/discord"
};
// The apps Kelvara knows this of (chat and music clients that users often
// move to their Flatpak, and clients their makers retired).
const std::vector<NativeApp>& knownNativeApps();
// Their folders below `home` whose app is not installed; `systemRoot`
// prefixes the program paths (empty for the running system).
std::vector<std::string> removedNativeApps(const std::string& home,
                                           const std::vector<NativeApp>& apps,
                                           const std::string& systemRoot = {});

// The Downloads folder named by user-dirs.dirs (XDG_DOWNLOAD_DIR, "$HOME/..."
// or absolute), else ~/Downloads.
std::string downloadsFolder(const std::string& home, std::string_view userDirs);

// Whether a file name is an installer, a disk image, an archive or a
// half-finished download, by its ending (case ignored).
bool isInstallerOrImage(std::string_view name);

// Such files (not links) in the folder and the folders below it, down to
// two levels, oldest first.
std::vector<std::string> installersAndImages(const std::string& downloads);

// Kernel versions as the folder names of /lib/modules give them; the ones a
// package manager's autoremoval would take: all but the running one and the
// newest two (version order).
std::vector<std::string> oldKernelVersions(std::vector<std::string> installed,
                                           const std::string& running);
// The places each old kernel occupies: /boot/{vmlinuz,initrd.img,System.map,
// config}-VER, /lib/modules/VER, /usr/src/linux-headers-VER and the shared
// linux-headers-...-common of its ABI once no kept kernel uses it. `root`
// prefixes the system paths; `running` is uname's release.
std::vector<std::string> oldKernelPlaces(const std::string& root, const std::string& running);
// uname's release of the running kernel.
std::string runningKernel();

// Per-project cache folders below the given cache folders (Kdenlive's
// ~/.cache/kdenlive/ID) in which nothing changed for `days` days: a project
// opened lately is still being worked on.
std::vector<std::string> staleProjectCaches(const std::vector<std::string>& cacheFolders,
                                            double now, int days = 14);

}  // namespace kelvara::AppLeftovers
