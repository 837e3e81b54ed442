// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/app_leftovers.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <string.h>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/path_text.h"
#include "scan/local_files.h"

namespace kelvara::AppLeftovers {

namespace {

using PathText::join;

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool versionLess(const std::string& a, const std::string& b) {
    return ::strverscmp(a.c_str(), b.c_str()) < 0;
}

}  // namespace

std::vector<std::string> removedFlatpakData(const std::string& appData,
                                            const std::vector<std::string>& deployments) {
    std::vector<std::string> out;
    if (deployments.empty()) return out;
    for (const auto& id : LocalFiles::names(appData)) {
        // App ids are reverse-DNS names with at least two dots.
        if (std::count(id.begin(), id.end(), '.') < 2 || id[0] == '.') continue;
        const std::string folder = join(appData, id);
        if (!LocalFiles::isFolder(folder)) continue;
        bool deployed = false;
        for (const auto& d : deployments) deployed = deployed || exists(join(d, id));
        if (!deployed) out.push_back(folder);
    }
    return out;
}

std::vector<std::string> extraFlatpakInstallations(const std::string& installationsD) {
    std::vector<std::string> out;
    for (const auto& n : LocalFiles::names(installationsD)) {
        if (!endsWith(n, ".conf")) continue;
        const auto text = LocalFiles::read(join(installationsD, n), 64u << 10);
        if (!text) continue;
        std::size_t pos = 0;
        while (pos < text->size()) {
            std::size_t end = text->find('\n', pos);
            if (end == std::string::npos) end = text->size();
            std::string_view line(text->data() + pos, end - pos);
            pos = end + 1;
            if (line.substr(0, 5) != "Path=") continue;
            line.remove_prefix(5);
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.remove_suffix(1);
            if (!line.empty() && line.front() == '/')
                out.push_back(std::string(PathText::trimTrailingSlashes(line)));
        }
    }
    return out;
}

const std::vector<NativeApp>& knownNativeApps() {
    static const std::vector<NativeApp> apps = {
        {".config/discord", {"/usr/bin/discord", "/usr/share/discord", "/opt/discord"}},
        {".config/spotify", {"/usr/bin/spotify", "/usr/share/spotify", "/opt/spotify"}},
        {".config/Slack", {"/usr/bin/slack", "/usr/lib/slack", "/opt/slack"}},
        {".config/skypeforlinux", {"/usr/bin/skypeforlinux", "/usr/share/skypeforlinux"}},
        {".config/Microsoft/Microsoft Teams", {"/usr/bin/teams", "/usr/share/teams"}},
        {".zoom", {"/usr/bin/zoom", "/opt/zoom"}},
        // Element's name before 2020; Element keeps ~/.config/Element.
        {".config/Riot", {"/usr/bin/riot-desktop", "/opt/Riot"}},
    };
    return apps;
}

std::vector<std::string> removedNativeApps(const std::string& home,
                                           const std::vector<NativeApp>& apps,
                                           const std::string& systemRoot) {
    std::vector<std::string> out;
    for (const auto& app : apps) {
        const std::string folder = join(home, app.folder);
        if (!LocalFiles::isFolder(folder)) continue;
        bool installed = false;
        for (const auto& p : app.programs) installed = installed || exists(systemRoot + p);
        // A program in the user's own bin or a Snap counts too.
        const std::string name(PathText::lastComponent(app.programs.front()));
        installed = installed || exists(join(home, ".local/bin/" + name)) ||
                    exists(systemRoot + "/snap/bin/" + name);
        if (!installed) out.push_back(folder);
    }
    return out;
}

std::string downloadsFolder(const std::string& home, std::string_view userDirs) {
    std::size_t pos = 0;
    while (pos < userDirs.size()) {
        std::size_t end = userDirs.find('\n', pos);
        if (end == std::string_view::npos) end = userDirs.size();
        std::string_view line = userDirs.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        if (line.size() < 2 || line.front() != '"') continue;
        const auto close = line.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view v = line.substr(1, close - 1);
        std::string path;
        if (v.substr(0, 5) == "$HOME") {
            v.remove_prefix(5);
            path = home + std::string(v);
        } else if (!v.empty() && v.front() == '/') {
            path = std::string(v);
        } else {
            continue;
        }
        path = std::string(PathText::trimTrailingSlashes(path));
        // "$HOME/" alone means the desktop has no Downloads folder: the home
        // itself is never taken for one.
        if (path == home || path.empty() || path == "/") return {};
        return path;
    }
    return join(home, "Downloads");
}

bool isInstallerOrImage(std::string_view name) {
    const std::string n = lower(name);
    static const char* const endings[] = {
        ".iso",    ".img", ".deb",     ".rpm",  ".appimage",   ".run",      ".flatpak", ".snap",
        ".exe",    ".msi", ".zip",     ".7z",   ".rar",        ".tar",      ".tar.gz",  ".tgz",
        ".tar.xz", ".txz", ".tar.bz2", ".tbz2", ".tar.zst",    ".img.xz",   ".iso.xz",  ".img.gz",
        ".qcow2",  ".vdi", ".vmdk",    ".part", ".crdownload", ".download", ".partial"};
    for (const char* e : endings)
        if (endsWith(n, e) && n.size() > std::strlen(e)) return true;
    return false;
}

std::vector<std::string> installersAndImages(const std::string& downloads) {
    std::vector<std::pair<double, std::string>> found;
    struct Walk {
        std::vector<std::pair<double, std::string>>& found;
        void operator()(const std::string& folder, int depth) {
            for (const auto& n : LocalFiles::names(folder)) {
                const std::string p = join(folder, n);
                struct stat st {};
                if (::lstat(p.c_str(), &st) != 0) continue;
                if (S_ISREG(st.st_mode) && isInstallerOrImage(n))
                    found.emplace_back(static_cast<double>(st.st_mtim.tv_sec), p);
                else if (S_ISDIR(st.st_mode) && depth > 0 && n[0] != '.')
                    (*this)(p, depth - 1);
            }
        }
    };
    if (LocalFiles::isFolder(downloads)) Walk{found}(downloads, 2);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [t, p] : found) out.push_back(std::move(p));
    return out;
}

std::vector<std::string> oldKernelVersions(std::vector<std::string> installed,
                                           const std::string& running) {
    std::sort(installed.begin(), installed.end(), versionLess);
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    // Without the running kernel's own name nothing is known to be unused.
    if (running.empty()) return {};
    std::vector<std::string> out;
    const std::size_t n = installed.size();
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (installed[i] != running) out.push_back(installed[i]);
    return out;
}

namespace {

// The ABI part shared by a kernel's flavours: "6.1.0-18-amd64" -> "6.1.0-18".
std::string abiOf(const std::string& version) {
    const auto dash = version.rfind('-');
    if (dash == std::string::npos) return version;
    const std::string tail = version.substr(dash + 1);
    // A flavour is a word ("amd64", "rt-amd64" ends in one), an ABI ends in digits.
    if (!tail.empty() && std::isdigit(static_cast<unsigned char>(tail[0]))) return version;
    std::string v = version.substr(0, dash);
    if (const auto d2 = v.rfind('-'); d2 != std::string::npos && v.substr(d2 + 1) == "rt")
        v = v.substr(0, d2);
    return v;
}

}  // namespace

std::vector<std::string> oldKernelPlaces(const std::string& root, const std::string& running) {
    std::vector<std::string> installed;
    for (const auto& n : LocalFiles::names(root + "/lib/modules"))
        if (LocalFiles::isFolder(root + "/lib/modules/" + n)) installed.push_back(n);
    const auto old = oldKernelVersions(installed, running);
    std::set<std::string> keptAbis;
    for (const auto& v : installed)
        if (std::find(old.begin(), old.end(), v) == old.end()) keptAbis.insert(abiOf(v));
    std::vector<std::string> out;
    std::set<std::string> commons;
    for (const auto& v : old) {
        for (const char* f : {"vmlinuz-", "initrd.img-", "System.map-", "config-"})
            if (const std::string p = root + "/boot/" + f + v; exists(p)) out.push_back(p);
        out.push_back(root + "/lib/modules/" + v);
        if (const std::string h = root + "/usr/src/linux-headers-" + v; LocalFiles::isFolder(h))
            out.push_back(h);
        const std::string abi = abiOf(v);
        if (!keptAbis.count(abi) && commons.insert(abi).second)
            if (const std::string c = root + "/usr/src/linux-headers-" + abi + "-common";
                LocalFiles::isFolder(c))
                out.push_back(c);
    }
    return out;
}

std::string runningKernel() {
    struct utsname u {};
    if (::uname(&u) != 0) return {};
    return u.release;
}

std::vector<std::string> staleProjectCaches(const std::vector<std::string>& cacheFolders,
                                            double now, int days) {
    std::vector<std::string> out;
    const double limit = now - days * 86400.0;
    for (const auto& base : cacheFolders)
        for (const auto& n : LocalFiles::names(base)) {
            const std::string p = join(base, n);
            if (!LocalFiles::isFolder(p)) continue;
            const double newest = LocalFiles::newestChange(p, 3);
            if (newest > 0 && newest < limit) out.push_back(p);
        }
    return out;
}

}  // namespace kelvara::AppLeftovers
