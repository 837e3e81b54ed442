// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/quick_clean_lines.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/path_text.h"
#include "scan/path_glob.h"
#include "scan/root_nesting.h"
#include "tools/cleaner.h"
#include "tools/shell.h"

namespace kelvara {

std::string QuickLineState::runningNote() const {
    if (runningNames.empty()) return {};
    std::string names;
    for (const auto& n : runningNames) names += (names.empty() ? "" : ", ") + n;
    return "実行中のため除外: " + names;
}

std::string QuickLineState::methodText() const {
    switch (line.method) {
        case QuickCleanLine::Method::files:
            return "ファイル";
        case QuickCleanLine::Method::userCommand:
            return asFiles ? "ファイル" : "コマンド";
        case QuickCleanLine::Method::administrator:
            return "管理者";
    }
    return {};
}

namespace QuickCleanLines {

namespace {

using Method = QuickCleanLine::Method;
using Place = QuickCleanLine::Place;
using Expansion = QuickCleanLine::Expansion;

std::string orDefault(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

NativeCommand userCommand(std::string id, std::string categoryId, std::vector<std::string> programs,
                          std::vector<std::string> args) {
    NativeCommand c;
    c.id = std::move(id);
    c.categoryId = std::move(categoryId);
    c.programs = std::move(programs);
    c.args = std::move(args);
    c.rights = NativeCommand::Rights::user;
    return c;
}

// The table's own administrator commands are those of the category screens.
NativeCommand tableCommand(const std::string& id) {
    if (const NativeCommand* c = NativeCommands::byId(id)) return *c;
    NativeCommand none;
    none.id = id;
    return none;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string component(const std::string& path, int fromEnd) {
    std::string rest = path;
    for (int i = 1; i < fromEnd; ++i) {
        const auto slash = rest.rfind('/');
        if (slash == std::string::npos) return {};
        rest.resize(slash);
    }
    const auto slash = rest.rfind('/');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

struct FileInfo {
    bool exists = false;
    bool folder = false;
    std::int64_t bytes = 0;
    std::int64_t mtime = 0;
};

FileInfo info(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, S_ISDIR(st.st_mode), static_cast<std::int64_t>(st.st_blocks) * 512,
            static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

// The size of a place: the walk's figure for a folder, the file's own.
std::int64_t sizeOf(const SizeStore& store, const std::string& path, const FileInfo& fi) {
    if (!fi.folder) return fi.bytes;
    return store.get(path).value_or(0);
}

bool leftOut(const std::string& path, const CategoryState& st) {
    return std::any_of(st.excluded.begin(), st.excluded.end(),
                       [&](const std::string& e) { return PathText::isWithin(path, e); });
}

bool insideRoots(const std::string& path, const CategoryState& st) {
    return std::any_of(st.roots.begin(), st.roots.end(),
                       [&](const std::string& r) { return PathText::isWithin(path, r); });
}

// The newest change time of anything in a folder's subtree, stopping early
// once one is newer than `limit` (all that the age rule needs to know).
std::int64_t newestBelow(const std::string& folder, std::int64_t limit, int depth = 0) {
    std::int64_t newest = info(folder).mtime;
    if (newest > limit || depth > 16) return newest;
    for (const auto& child : Cleaner::contents(folder)) {
        const FileInfo fi = info(child);
        newest = std::max(newest, fi.folder ? newestBelow(child, limit, depth + 1) : fi.mtime);
        if (newest > limit) break;
    }
    return newest;
}

}  // namespace

std::vector<std::string> superseded(const std::vector<std::string>& names) {
    // "IntelliJIdea2025.3" -> ("IntelliJIdea", [2025, 3]).
    struct Version {
        std::string product;
        std::vector<long> parts;
        std::string name;
    };
    std::vector<Version> versions;
    for (const auto& n : names) {
        std::size_t i = 0;
        while (i < n.size() && !std::isdigit(static_cast<unsigned char>(n[i]))) ++i;
        if (i == 0 || i == n.size()) continue;
        Version v{n.substr(0, i), {}, n};
        std::string digits;
        bool ok = true;
        for (std::size_t k = i; k <= n.size(); ++k) {
            if (k == n.size() || n[k] == '.') {
                if (digits.empty() || digits.size() > 9) ok = false;
                if (ok) v.parts.push_back(std::stol(digits));
                digits.clear();
            } else if (std::isdigit(static_cast<unsigned char>(n[k]))) {
                digits += n[k];
            } else {
                ok = false;
            }
        }
        if (ok) versions.push_back(std::move(v));
    }
    std::vector<std::string> out;
    for (const auto& v : versions) {
        const bool newer = std::any_of(versions.begin(), versions.end(), [&](const Version& w) {
            return w.product == v.product && w.parts > v.parts;
        });
        if (newer) out.push_back(v.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::string readSmall(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        char buf[4096];
        std::size_t n;
        while (text.size() < 256 * 1024 && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        from = end + 1;
    }
    return out;
}

std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string unquoted(std::string s) {
    s = trimmed(std::move(s));
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

void accessWalk(const std::string& path, int depth, int& budget, std::int64_t& newest) {
    for (const auto& child : Cleaner::contents(path)) {
        if (budget-- <= 0) return;
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0) accessWalk(child, depth - 1, budget, newest);
        } else if (S_ISREG(st.st_mode)) {
            newest = std::max<std::int64_t>(newest, st.st_atim.tv_sec);
        }
    }
}

}  // namespace

std::vector<std::string> rustupKept(const std::string& settings) {
    std::vector<std::string> out;
    std::string section;
    for (const auto& raw : textLines(settings)) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = line;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = unquoted(line.substr(0, eq));
        const std::string value = unquoted(line.substr(eq + 1));
        if (value.empty()) continue;
        if ((section.empty() && key == "default_toolchain") || section == "[overrides]")
            out.push_back(value);
    }
    return out;
}

bool toolchainKept(const std::string& folder, const std::vector<std::string>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& k) {
        return folder == k || (folder.size() > k.size() && folder.compare(0, k.size(), k) == 0 &&
                               folder[k.size()] == '-');
    });
}

std::vector<std::string> avdImages(const std::string& avdFolder) {
    std::vector<std::string> out;
    for (const auto& avd : Cleaner::contents(avdFolder)) {
        const std::string name(PathText::lastComponent(avd));
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avd") != 0) continue;
        for (const auto& raw : textLines(readSmall(avd + "/config.ini"))) {
            const std::string line = trimmed(raw);
            if (line.rfind("image.sysdir.1", 0) != 0) continue;
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string v = trimmed(line.substr(eq + 1));
            while (!v.empty() && v.back() == '/') v.pop_back();
            if (!v.empty()) out.push_back(v);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool accessTimesKept(const std::string& path) {
    struct statvfs v {};
    if (::statvfs(path.c_str(), &v) != 0) return false;
    return (v.f_flag & ST_NOATIME) == 0;
}

std::int64_t newestAccess(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return st.st_atim.tv_sec;
    std::int64_t newest = 0;
    int budget = 512;
    accessWalk(path, 4, budget, newest);
    return newest;
}

std::int64_t lastUse(const QuickCleanLine& line, const std::string& item, const SizeStore& store) {
    using Rule = QuickCleanLine::StaleRule;
    const FileInfo fi = info(item);
    if (!fi.exists) return 0;
    std::int64_t changed = fi.mtime;
    if (fi.folder)
        if (auto n = store.newestChange(item)) changed = std::max(changed, *n);
    switch (line.staleRule) {
        case Rule::none:
            return 0;
        case Rule::projectOutputs:
            return changed;
        case Rule::unusedTemp:
        case Rule::uninstalledIde:
        case Rule::gameLeftovers:
        case Rule::unusedRuntimes:
        case Rule::oldKernels:
        case Rule::disabledRevisions:
            // Told by their own rules (staleItem), not by an age alone.
            return changed;
        case Rule::staleAndroid:
            // An emulator writes into its AVD whenever it runs; a system
            // image is only read.
            if (item.size() > 4 && item.compare(item.size() - 4, 4, ".avd") == 0) return changed;
            [[fallthrough]];
        case Rule::unusedToolchains:
        case Rule::unreadModels:
        case Rule::unusedDownloads:
            // Installed once and then only read: the access times tell,
            // where the file system keeps them (relatime updates them at
            // least once a day, enough for a rule of months).
            if (!accessTimesKept(item)) return 0;
            return std::max(changed, newestAccess(item));
    }
    return 0;
}

namespace {

// Folders of a shared temporary folder that sessions and services keep
// while they run (as the temp row's emptying keeps them).
bool sessionFolder(const std::string& name) {
    static const char* const kPatterns[] = {
        ".X11-unix",  ".ICE-unix", ".XIM-unix",         ".font-unix",
        ".Test-unix", ".X*-lock",  "systemd-private-*", "snap-private-tmp",
    };
    for (const char* p : kPatterns)
        if (::fnmatch(p, name.c_str(), 0) == 0) return true;
    return false;
}

// "IntelliJIdea2025.3": a product's name, then its version.
bool versionedFolder(const std::string& name) {
    std::size_t i = 0;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) ++i;
    if (i == 0 || i == name.size()) return false;
    return std::all_of(
               name.begin() + static_cast<std::ptrdiff_t>(i), name.end(),
               [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); }) &&
           std::isdigit(static_cast<unsigned char>(name[i]));
}

bool tempWalk(const std::string& path, dev_t dev, std::int64_t cutoff, bool reads, int depth,
              int& budget) {
    struct stat st {};
    if (--budget < 0 || depth > 64 || ::lstat(path.c_str(), &st) != 0) return false;
    if (st.st_uid != ::geteuid() || st.st_dev != dev) return false;
    if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return false;
    if (st.st_mtim.tv_sec > cutoff) return false;
    if (reads && S_ISREG(st.st_mode) && st.st_atim.tv_sec > cutoff) return false;
    if (!S_ISDIR(st.st_mode)) return true;
    for (const auto& child : Cleaner::contents(path))
        if (!tempWalk(child, dev, cutoff, reads, depth + 1, budget)) return false;
    return true;
}

// "dataDirectoryName": "IntelliJIdea2025.3" in a product-info.json.
std::string dataDirectoryName(const std::string& json) {
    const auto key = json.find("\"dataDirectoryName\"");
    if (key == std::string::npos) return {};
    const auto colon = json.find(':', key);
    const auto open = colon == std::string::npos ? colon : json.find('"', colon);
    const auto close = open == std::string::npos ? open : json.find('"', open + 1);
    if (close == std::string::npos) return {};
    return json.substr(open + 1, close - open - 1);
}

}  // namespace

bool unusedTempItem(const std::string& path, std::int64_t cutoff) {
    if (sessionFolder(std::string(PathText::lastComponent(path)))) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // A folder of many thousand entries is not told by this walk: it stays.
    int budget = 20000;
    return tempWalk(path, st.st_dev, cutoff, accessTimesKept(path), 0, budget);
}

std::vector<std::string> installedIdes(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    for (const auto& pattern : patterns)
        for (const auto& file : PathGlob::expand(pattern)) {
            std::string name = dataDirectoryName(readSmall(file));
            if (!name.empty()) out.push_back(std::move(name));
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> kernelPackages(const std::string& place, const std::string& dpkgInfo) {
    const std::string name(PathText::lastComponent(place));
    const std::string parent(PathText::lastComponent(PathText::parentFolder(place)));
    std::vector<std::string> candidates;
    std::string version;
    if (parent == "boot") {
        for (const char* prefix : {"vmlinuz-", "initrd.img-", "System.map-", "config-"})
            if (name.rfind(prefix, 0) == 0) version = name.substr(std::strlen(prefix));
    } else if (parent == "modules") {
        version = name;
    } else if (parent == "src" && name.rfind("linux-headers-", 0) == 0) {
        candidates.push_back(name);
    }
    if (!version.empty())
        for (const char* prefix : {"linux-image-", "linux-image-unsigned-", "linux-modules-",
                                   "linux-modules-extra-", "linux-headers-"})
            candidates.push_back(prefix + version);
    std::vector<std::string> out;
    for (const auto& c : candidates)
        if (info(dpkgInfo + "/" + c + ".list").exists ||
            !PathGlob::expand(dpkgInfo + "/" + c + ":*.list").empty())
            out.push_back(c);
    return out;
}

std::vector<std::string> pinnedGradle(const std::string& home, int depth) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, int>> folders = {{home, 0}};
    while (!folders.empty()) {
        auto [folder, level] = folders.back();
        folders.pop_back();
        const std::string props = folder + "/gradle/wrapper/gradle-wrapper.properties";
        if (info(props).exists) {
            std::string text;
            if (FILE* f = std::fopen(props.c_str(), "re")) {
                char buf[4096];
                const std::size_t n = std::fread(buf, 1, sizeof buf, f);
                text.assign(buf, n);
                std::fclose(f);
            }
            // distributionUrl=https\://services.gradle.org/distributions/gradle-8.5-bin.zip
            const auto key = text.find("distributionUrl");
            if (key != std::string::npos) {
                const auto end = text.find_first_of("\r\n", key);
                std::string url = text.substr(key, end == std::string::npos ? end : end - key);
                const auto slash = url.rfind('/');
                std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0)
                    out.push_back(name.substr(0, name.size() - 4));
            }
        }
        if (level >= depth) continue;
        for (const auto& child : Cleaner::contents(folder)) {
            const std::string name(PathText::lastComponent(child));
            if (name.empty() || name[0] == '.' || name == "node_modules" || name == "build" ||
                name == "target")
                continue;
            if (info(child).folder) folders.emplace_back(child, level + 1);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<QuickCleanLine> forLinux(const Catalog::LinuxBases& b) {
    const std::string h = b.home == "/" ? std::string() : b.home;
    const std::string& C = b.cache;
    const std::string& D = b.data;
    const std::string& G = b.config;
    const std::string cargo = orDefault(b.cargoHome, h + "/.cargo");
    const std::string gradle = orDefault(b.gradleHome, h + "/.gradle");
    const std::string goBuild = orDefault(b.goCache, C + "/go-build");
    const std::string goMod = orDefault(b.goModCache, h + "/go/pkg/mod");
    const std::vector<std::string> firefox = {"firefox", "firefox-esr", "firefox-bin"};

    std::vector<QuickCleanLine> lines;
    auto add = [&](QuickCleanLine l) { lines.push_back(std::move(l)); };

    add({"thumbnails",
         "thumbnails",
         "サムネイル",
         Method::files,
         {{C + "/thumbnails", {}}, {h + "/.thumbnails", {}}}});
    // The browser and user log lines take their places from their rows' own
    // patterns, so the two never drift apart; each place still names the
    // program that uses it, whose cache stays while it runs.
    const std::vector<CleanCategory> rows = Catalog::buildLinux(b);
    const std::string var = h + "/.var/app";
    const std::vector<std::pair<std::string, std::vector<std::string>>> owners = {
        {C + "/chromium", {"chromium", "chromium-browser"}},
        {C + "/google-chrome", {"chrome", "google-chrome"}},
        {C + "/BraveSoftware", {"brave", "brave-browser"}},
        {C + "/mozilla", firefox},
        {G + "/chromium", {"chromium", "chromium-browser"}},
        {G + "/google-chrome", {"chrome", "google-chrome"}},
        {G + "/BraveSoftware", {"brave", "brave-browser"}},
        {G + "/microsoft-edge", {"msedge", "microsoft-edge"}},
        {G + "/vivaldi", {"vivaldi", "vivaldi-bin"}},
        {G + "/obs-studio", {"obs"}},
        {h + "/.npm", {"npm"}},
        {D + "/kdenlive", {"kdenlive"}},
    };
    auto rowPlaces = [&](const std::string& rowId) {
        std::vector<Place> out;
        for (const auto& row : rows) {
            if (row.id != rowId) continue;
            for (const auto& pattern : row.patterns) {
                Place place{pattern, {}};
                for (const auto& [folder, programs] : owners)
                    if (PathText::isWithin(pattern, folder)) place.programs = programs;
                // A Flatpak app's folder is named by its id, an Electron
                // app's under ~/.config by the app: the component right
                // below either names the program.
                if (place.programs.empty())
                    for (const std::string& base : {var, G})
                        if (PathText::isBelow(pattern, base)) {
                            const std::string_view rest =
                                std::string_view(pattern).substr(base.size() + 1);
                            place.nameFromEnd =
                                1 + static_cast<int>(std::count(rest.begin(), rest.end(), '/'));
                            break;
                        }
                out.push_back(std::move(place));
            }
        }
        return out;
    };
    add({"browser_caches", "browser_caches", "ブラウザ / Electron アプリのキャッシュ",
         Method::files, rowPlaces("browser_caches")});
    add({"sandbox_app_caches",
         "sandbox_app_caches",
         "Flatpak / Snap アプリのキャッシュ",
         Method::files,
         {{h + "/.var/app/*/cache", {}, 2}, {h + "/snap/*/common/.cache", {}, 3}}});
    add({"shader_caches",
         "shader_caches",
         "GPU シェーダーキャッシュ",
         Method::files,
         // Not Mesa's: it caps its caches itself and uses them while a
         // program runs.
         {{C + "/nvidia", {}}, {C + "/qtshadercache-*", {}}, {h + "/.nv/ComputeCache", {}}}});
    add({"font_caches",
         "user_caches",
         "フォントキャッシュ",
         Method::files,
         {{C + "/fontconfig", {}}}});
    // Thumbnails and cover art apps draw again from the originals or
    // download again.
    add({"app_thumbnails",
         "user_caches",
         "アプリのサムネイルとカバー画像",
         Method::files,
         {{C + "/darktable/mipmaps-*.d", {"darktable"}},
          {C + "/lutris/banners", {"lutris"}},
          {C + "/lutris/coverart", {"lutris"}}}});
    add({"user_logs", "user_logs", "古いユーザーログ", Method::files, rowPlaces("user_logs")});
    add({"node_downloads",
         "node_caches",
         "npm / Yarn / Bun のダウンロードキャッシュ",
         Method::files,
         {{h + "/.npm/_cacache", {"npm", "npx"}},
          {C + "/yarn", {"yarn"}},
          {h + "/.yarn/berry/cache", {"yarn"}},
          {h + "/.bun/install/cache", {"bun"}}}});
    {
        QuickCleanLine l{"pnpm_store",
                         "node_caches",
                         "pnpm ストア (参照されていないパッケージ)",
                         Method::userCommand,
                         {{D + "/pnpm/store", {"pnpm"}}}};
        l.command = userCommand("pnpm_store_prune", "node_caches", {"pnpm"}, {"store", "prune"});
        l.note =
            "ストアのファイルはプロジェクトにハードリンクされているため、pnpm store prune "
            "で参照されていないものだけを削除します。";
        add(std::move(l));
    }
    add({"python_downloads",
         "python_caches",
         "pip / Poetry / uv のダウンロードキャッシュ",
         Method::files,
         {{C + "/pip", {"pip", "pip3"}},
          {C + "/pypoetry/cache", {"poetry"}},
          {C + "/pypoetry/artifacts", {"poetry"}},
          {C + "/uv", {"uv"}}},
         Expansion::patterns,
         {},
         false,
         0,
         true,
         "Poetry の仮想環境 (pypoetry/virtualenvs) は残します。"});
    {
        QuickCleanLine l{"conda_pkgs",
                         "python_caches",
                         "conda のパッケージキャッシュ",
                         Method::userCommand,
                         {{h + "/miniconda3/pkgs", {"conda"}},
                          {h + "/anaconda3/pkgs", {"conda"}},
                          {h + "/miniforge3/pkgs", {"conda", "mamba"}},
                          {h + "/.conda/pkgs", {"conda"}}}};
        l.command =
            userCommand("conda_clean", "python_caches", {"conda"}, {"clean", "--all", "-y"});
        // Without conda nothing reads the package cache; the environments
        // keep their own links to the files.
        l.filesWhenMissing = true;
        l.note = "環境にハードリンクされたパッケージは conda clean が残します。";
        add(std::move(l));
    }
    {
        QuickCleanLine l{"go_build",
                         "rust_go",
                         "Go のビルドキャッシュ",
                         Method::userCommand,
                         {{goBuild, {"go"}}}};
        l.command = userCommand("go_clean_cache", "rust_go", {"go"}, {"clean", "-cache"});
        l.filesWhenMissing = true;
        add(std::move(l));
    }
    {
        QuickCleanLine l{"go_modules",
                         "rust_go",
                         "Go のモジュールキャッシュ",
                         Method::userCommand,
                         {{goMod, {"go"}}}};
        l.command = userCommand("go_clean_modcache", "rust_go", {"go"}, {"clean", "-modcache"});
        l.ticked = false;
        l.note = "次のビルドでモジュールを再ダウンロードします (オフラインではビルドできません)。";
        add(std::move(l));
    }
    add({"cargo_registry",
         "rust_go",
         "Cargo のレジストリキャッシュ",
         Method::files,
         {{cargo + "/registry/cache", {"cargo"}}, {cargo + "/git/db", {"cargo"}}},
         Expansion::patterns,
         {},
         false,
         0,
         true,
         "展開済みのソース (registry/src, git/checkouts) はビルドとエディタが読むため残します。"});
    add({"gradle_caches",
         "jvm_caches",
         "Gradle のキャッシュ",
         Method::files,
         {{gradle + "/caches", {"gradle"}}},
         Expansion::patterns,
         {},
         false,
         0,
         true,
         "プロジェクトが指定する Gradle 本体 (wrapper/dists) は残します。"});
    add({"gradle_wrappers",
         "jvm_caches",
         "どのプロジェクトも指定していない Gradle 本体",
         Method::files,
         {{gradle + "/wrapper/dists/*", {"gradle"}}},
         Expansion::unpinnedGradle,
         {},
         false,
         0,
         true,
         "ホーム内のプロジェクトが gradle-wrapper.properties で指定する版は残します。"});
    lines.back().searchRoot = b.home;
    add({"maven_repository",
         "jvm_caches",
         "Maven のローカルリポジトリ",
         Method::files,
         {{h + "/.m2/repository", {"mvn", "maven"}}},
         Expansion::patterns,
         {},
         false,
         0,
         false,
         "mvn install で入れた自作の成果物は再ダウンロードできません。"});
    add({"compiler_caches",
         "build_caches",
         "ccache / sccache",
         Method::files,
         {{C + "/ccache", {"ccache"}},
          {h + "/.ccache", {"ccache"}},
          {C + "/sccache", {"sccache"}}}});
    add({"bazel_cache",
         "build_caches",
         "Bazel のキャッシュ",
         Method::files,
         {{C + "/bazel", {"bazel", "bazelisk"}}},
         Expansion::patterns,
         {},
         false,
         0,
         false,
         "ワークスペースの出力と取得済みの外部依存も消え、次回ビルドで取得し直します。"});
    add({"vscode_caches",
         "ide_caches",
         "VS Code のキャッシュ",
         Method::files,
         {{G + "/Code/CachedData", {"code"}}, {G + "/Code/CachedExtensionVSIXs", {"code"}}}});
    add({"ide_old_versions",
         "ide_caches",
         "インストールされていない版の IDE キャッシュ",
         Method::files,
         {{C + "/JetBrains/*", {}}},
         Expansion::supersededVersions,
         {},
         false,
         0,
         true,
         "新しい版のある JetBrains IDE の古い版のキャッシュだけを削除します。"});
    add({"test_browsers",
         "test_browsers",
         "テスト用ブラウザ",
         Method::files,
         {{C + "/ms-playwright", {}}, {h + "/.cache/puppeteer", {}}, {h + "/.cache/Cypress", {}}},
         Expansion::patterns,
         {},
         false,
         0,
         false,
         "プロジェクトが固定した版は次のテストで再インストールが必要です。"});
    add({"trash", "trash", "ゴミ箱", Method::files, {}, Expansion::categoryRoots});
    {
        QuickCleanLine l{"crash_dumps",
                         "crash_dumps",
                         "1 週間より古いクラッシュレポート",
                         Method::administrator,
                         {{"/var/crash", {}}, {"/var/lib/systemd/coredump", {}}}};
        l.olderThanDays = 7;
        add(std::move(l));
    }
    add({"system_logs",
         "system_logs",
         "ローテート済みのシステムログ",
         Method::administrator,
         {},
         Expansion::categoryRoots});
    // What mandb and fc-cache build again; debconf's answers in the same
    // folder are not a cache and stay.
    add({"system_regenerable",
         "system_caches",
         "man とフォントのシステムキャッシュ",
         Method::administrator,
         {{"/var/cache/man", {"man", "mandb"}}, {"/var/cache/fontconfig", {}}}});
    {
        QuickCleanLine l{"apt_clean",
                         "apt",
                         "APT パッケージキャッシュ (apt-get clean)",
                         Method::administrator,
                         {{"/var/cache/apt/archives", {"apt", "apt-get", "dpkg"}}}};
        l.command = tableCommand("apt_clean");
        add(std::move(l));
    }
    {
        QuickCleanLine l{"journal_vacuum",
                         "journal",
                         "2 週間より古いジャーナル",
                         Method::administrator,
                         {{"/var/log/journal/*", {}}}};
        l.command = tableCommand("journal_vacuum");
        l.olderThanDays = 14;
        l.note = "journalctl --vacuum-time=2weeks: アーカイブ済みのファイルだけが対象です。";
        add(std::move(l));
    }
    // One line per row with stale items, never ticked by default: each
    // takes the items themselves, only those its rule finds stale.
    using Rule = QuickCleanLine::StaleRule;
    const std::string rustup = orDefault(b.rustupHome, h + "/.rustup");
    const std::string sdk = orDefault(b.androidSdk, h + "/Android/Sdk");
    auto stale = [&](std::string id, std::string categoryId, std::string name,
                     std::vector<Place> places, Rule rule, std::string note,
                     std::string searchRoot = {}) {
        QuickCleanLine l{std::move(id), std::move(categoryId), std::move(name), Method::files,
                         std::move(places)};
        if (l.places.empty()) l.expansion = Expansion::categoryRoots;
        l.ticked = false;
        l.stale = true;
        l.staleRule = rule;
        l.note = std::move(note);
        l.searchRoot = std::move(searchRoot);
        add(std::move(l));
    };
    stale("stale_project_builds", "project_builds", "古いプロジェクトのビルド成果物", {},
          Rule::projectOutputs, "90 日以上変更のないビルド出力と node_modules。");
    stale(
        "stale_toolchains", "rust_toolchains", "使っていない Rust ツールチェーン",
        {{rustup + "/toolchains/*", {"rustc", "cargo", "rust-analyzer"}}}, Rule::unusedToolchains,
        "rustup の既定とディレクトリごとの指定 (settings.toml) 以外で、90 日以上使っていないもの。",
        rustup);
    stale("stale_android", "android", "使っていないエミュレータとシステムイメージ",
          {{h + "/.android/avd/*.avd", {"emulator", "qemu-system-x86_64"}},
           {sdk + "/system-images/*/*/*", {"emulator", "qemu-system-x86_64"}}},
          Rule::staleAndroid,
          "90 日以上起動していない AVD と、どの AVD も使っていない 90 日以上未使用のシステムイメー"
          "ジ。",
          h + "/.android/avd");
    stale("stale_models", "ai_models", "90 日以上読み込まれていないモデル",
          {{C + "/huggingface/hub/models--*", {}},
           {C + "/huggingface/hub/datasets--*", {}},
           {C + "/torch/hub/checkpoints/*", {}}},
          Rule::unreadModels,
          "アクセス日時を記録しないファイルシステム (noatime) では判定しません。");
    stale("stale_test_browsers", "test_browsers", "90 日以上使っていないテスト用ブラウザ",
          {{C + "/ms-playwright/*", {}},
           {h + "/.cache/Cypress/*", {"cypress"}},
           {h + "/.cache/puppeteer/*/*", {}}},
          Rule::unusedDownloads, "次に使うときに再インストールされます。");
    // systemd-tmpfiles' own age for /var/tmp; the shorter one it uses for
    // /tmp would take what a long job still works on.
    stale("stale_temp", "temp", "30 日以上使われていない一時ファイル", {}, Rule::unusedTemp,
          "自分のファイルで、30 日以上変更も読み込みもされていないものだけ。ソケットのあるフォル"
          "ダと、使用中の systemd-private-*・.X11-unix などは残します。");
    lines.back().expansion = Expansion::rootChildren;
    lines.back().staleDays = 30;
    stale("stale_ide_caches", "ide_caches", "インストールされていない版の IDE キャッシュ",
          {{C + "/JetBrains/*", {}}}, Rule::uninstalledIde,
          "どのインストール (Toolbox, /opt, Snap, Flatpak, ホーム) の product-info.json "
          "にもない版で、設定フォルダが 90 日以上変更されていないもの。次に使うと再インデックスし"
          "ます。",
          G + "/JetBrains");
    lines.back().installs = {
        D + "/JetBrains/Toolbox/apps/*/product-info.json",
        D + "/JetBrains/Toolbox/apps/*/*/*/product-info.json",
        D + "/JetBrains/*/product-info.json",
        "/opt/*/product-info.json",
        "/opt/*/*/product-info.json",
        "/usr/share/*/product-info.json",
        "/usr/local/*/product-info.json",
        "/snap/*/current/product-info.json",
        "/var/lib/flatpak/app/*/current/active/files/extra/*/product-info.json",
        D + "/flatpak/app/*/current/active/files/extra/*/product-info.json",
        h + "/*/product-info.json",
        h + "/*/*/product-info.json"};
    stale("stale_game_leftovers", "game_leftovers", "インストールされていないゲームの残り", {},
          Rule::gameLeftovers,
          "Steam のどのライブラリにもないゲームのシェーダーキャッシュと途中のダウンロード。セーブ"
          "データが残っていることのある Proton の環境 (compatdata) は残します。");
    lines.back().programs = {"steam"};
    stale("stale_launcher_runtimes", "launcher_runtimes", "どのゲームも使っていない Proton / Wine",
          {}, Rule::unusedRuntimes,
          "Steam, Lutris, Heroic の設定のどれにも選ばれていない版。必要になればランチャーから入れ"
          "直せます。");
    lines.back().programs = {"steam", "lutris", "heroic", "wineserver"};
    stale("stale_app_models", "app_models", "90 日以上読み込まれていないアプリのモデル",
          rowPlaces("app_models"), Rule::unreadModels,
          "使う機能なら再ダウンロードされます。アクセス日時を記録しないファイルシステム (noatime) "
          "では判定しません。");
    {
        // snapd keeps the revisions before the current one to go back to.
        QuickCleanLine l{"stale_snap_revisions",
                         "snap",
                         "無効になっている古い Snap のリビジョン",
                         Method::administrator,
                         {{"/var/lib/snapd/snaps", {}}}};
        l.expansion = Expansion::snapRevisions;
        l.ticked = false;
        l.stale = true;
        l.staleRule = Rule::disabledRevisions;
        l.command = tableCommand("snap_old_revisions");
        l.note =
            "snap remove NAME --revision=R で削除します。snap revert で戻せる版もなくなります。";
        add(std::move(l));
    }
    {
        // Through dpkg, as root: the packages' own scripts remove the initrd
        // and the boot menu's entries with the files.
        QuickCleanLine l{"stale_kernels", "old_kernels", "古いカーネル", Method::administrator, {}};
        l.expansion = Expansion::categoryRoots;
        l.ticked = false;
        l.stale = true;
        l.staleRule = Rule::oldKernels;
        NativeCommand purge;
        purge.id = "kernel_purge";
        purge.categoryId = "old_kernels";
        purge.programs = {"dpkg"};
        purge.rights = NativeCommand::Rights::administrator;
        l.command = purge;
        l.searchRoot = "/var/lib/dpkg/info";
        l.note =
            "使用中のカーネルと新しい 2 つを除く版を dpkg --purge で削除します (ほかのパッケージが"
            "必要とする版は dpkg が残します)。起動メニューから選べる古い版もなくなります。";
        add(std::move(l));
    }
    stale("stale_project_caches", "project_caches",
          "90 日以上編集していない動画プロジェクトのキャッシュ", {}, Rule::projectOutputs,
          "プロキシとサムネイルは次に開いたときに作り直されます。");
    lines.back().programs = {"kdenlive"};
    return lines;
}

const RunningProgram* holder(const Place& place, const std::string& path,
                             const std::vector<RunningProgram>& running) {
    std::vector<std::string> names = place.programs;
    if (place.nameFromEnd > 0) {
        const std::string n = lower(component(path, place.nameFromEnd));
        if (!n.empty()) names.push_back(n);
        // A browser's folder under ~/.config is not named as its program.
        static const std::vector<std::pair<std::string, std::vector<std::string>>> browsers = {
            {"google-chrome", {"chrome"}},
            {"chromium", {"chromium-browser"}},
            {"bravesoftware", {"brave", "brave-browser"}},
            {"microsoft-edge", {"msedge"}},
            {"vivaldi", {"vivaldi-bin"}},
        };
        for (const auto& [folder, programs] : browsers)
            if (n == folder) names.insert(names.end(), programs.begin(), programs.end());
    }
    if (names.empty()) return nullptr;
    return RunningPrograms::find(running, names);
}

namespace {

bool staleItem(const QuickCleanLine& line, const std::string& item, const SizeStore& store,
               std::int64_t now, const std::vector<std::string>& kept) {
    using Rule = QuickCleanLine::StaleRule;
    const std::string name(PathText::lastComponent(item));
    if (line.staleRule == Rule::unusedToolchains && toolchainKept(name, kept)) return false;
    if (line.staleRule == Rule::staleAndroid &&
        std::any_of(kept.begin(), kept.end(), [&](const std::string& image) {
            return item.size() > image.size() &&
                   item.compare(item.size() - image.size(), image.size(), image) == 0 &&
                   item[item.size() - image.size() - 1] == '/';
        }))
        return false;
    const std::int64_t cutoff = now - std::int64_t(line.staleDays) * 86400;
    switch (line.staleRule) {
        case Rule::unusedTemp:
            return unusedTempItem(item, cutoff);
        case Rule::uninstalledIde: {
            // Only "<Product><version>" folders: Toolbox's own and the like stay.
            if (!versionedFolder(name)) return false;
            // Installed somewhere, or its settings changed lately (an
            // installation in a place not searched): in use.
            if (std::binary_search(kept.begin(), kept.end(), name)) return false;
            const std::string settings = line.searchRoot + "/" + name;
            if (info(settings).exists && newestBelow(settings, cutoff) > cutoff) return false;
            return true;
        }
        case Rule::gameLeftovers:
            // A removed game's Proton prefix may hold its saves.
            return PathText::lastComponent(PathText::parentFolder(item)) != "compatdata";
        case Rule::unusedRuntimes:
        case Rule::oldKernels:
        case Rule::disabledRevisions:
            return true;
        default:
            break;
    }
    const std::int64_t used = lastUse(line, item, store);
    return used > 0 && used <= cutoff;
}

}  // namespace

std::vector<QuickLineState> measure(const std::vector<QuickCleanLine>& lines,
                                    const std::map<std::string, CategoryState>& states,
                                    const SizeStore& store, const ToolConfig& tools,
                                    const std::vector<RunningProgram>& running,
                                    std::int64_t nowSeconds) {
    std::vector<QuickLineState> out;
    for (const auto& line : lines) {
        QuickLineState s;
        s.line = line;
        const auto it = states.find(line.categoryId);
        const CategoryState st = it != states.end() ? it->second : CategoryState{};
        s.measured = st.status == CategoryState::Status::done;
        if (line.command) {
            s.prepared = NativeCommands::prepare(*line.command, tools);
            s.available = s.prepared.has_value();
            if (!s.available && line.filesWhenMissing) {
                s.available = true;
                s.asFiles = true;
            }
        }
        // The places: expanded, kept only inside what the category's walk
        // measured and not left out by it.
        std::vector<std::pair<std::string, const Place*>> found;
        if (line.expansion == Expansion::categoryRoots) {
            for (const auto& r : st.roots) found.emplace_back(r, nullptr);
        } else if (line.expansion == Expansion::snapRevisions) {
            // snapd keeps each revision as NAME_REV.snap in its folder.
            if (s.prepared)
                for (const auto& item : s.prepared->adminCommands)
                    if (item.args.size() == 2)
                        for (const auto& p : line.places)
                            found.emplace_back(
                                p.pattern + "/" + item.args[0] + "_" + item.args[1] + ".snap", &p);
        } else if (line.expansion == Expansion::rootChildren) {
            for (const auto& r : st.roots)
                for (auto& child : Cleaner::contents(r))
                    found.emplace_back(std::move(child), nullptr);
        } else {
            for (const auto& p : line.places) {
                std::vector<std::string> paths = PathGlob::expand(p.pattern);
                if (line.expansion == Expansion::supersededVersions) {
                    std::vector<std::string> names;
                    for (const auto& q : paths) names.push_back(component(q, 1));
                    const auto old = superseded(names);
                    paths.erase(std::remove_if(paths.begin(), paths.end(),
                                               [&](const std::string& q) {
                                                   return !std::binary_search(
                                                       old.begin(), old.end(), component(q, 1));
                                               }),
                                paths.end());
                }
                if (line.expansion == Expansion::unpinnedGradle) {
                    const auto pinned = pinnedGradle(line.searchRoot);
                    paths.erase(std::remove_if(paths.begin(), paths.end(),
                                               [&](const std::string& q) {
                                                   return std::binary_search(pinned.begin(),
                                                                             pinned.end(),
                                                                             component(q, 1));
                                               }),
                                paths.end());
                }
                for (auto& q : paths) found.emplace_back(std::move(q), &p);
            }
        }
        // What a stale rule keeps whatever its age.
        std::vector<std::string> staleKept;
        if (line.staleRule == QuickCleanLine::StaleRule::unusedToolchains)
            staleKept = rustupKept(readSmall(line.searchRoot + "/settings.toml"));
        if (line.staleRule == QuickCleanLine::StaleRule::staleAndroid)
            staleKept = avdImages(line.searchRoot);
        if (line.staleRule == QuickCleanLine::StaleRule::uninstalledIde) {
            staleKept = installedIdes(line.installs);
            // Versions that a newer one supersedes go in their own line.
            std::vector<std::string> names;
            for (const auto& [path, place] : found) names.push_back(component(path, 1));
            for (auto& old : superseded(names)) staleKept.push_back(std::move(old));
            std::sort(staleKept.begin(), staleKept.end());
        }
        std::set<std::string> seen;
        std::vector<std::string> kernelPackageList;
        for (const auto& [path, place] : found) {
            if (!seen.insert(path).second) continue;
            if (!insideRoots(path, st) || leftOut(path, st)) continue;
            const FileInfo fi = info(path);
            if (!fi.exists) continue;
            if (line.staleRule != QuickCleanLine::StaleRule::none &&
                !staleItem(line, path, store, nowSeconds, staleKept))
                continue;
            if (line.staleRule == QuickCleanLine::StaleRule::oldKernels) {
                // Only what a package of it holds: dpkg removes nothing else.
                const auto packages = kernelPackages(path, line.searchRoot);
                if (packages.empty()) continue;
                for (const auto& p : packages)
                    if (std::find(kernelPackageList.begin(), kernelPackageList.end(), p) ==
                        kernelPackageList.end())
                        kernelPackageList.push_back(p);
            }
            std::int64_t bytes = 0;
            if (line.olderThanDays > 0) {
                const std::int64_t limit = nowSeconds - std::int64_t(line.olderThanDays) * 86400;
                const bool archivedOnly = line.id == "journal_vacuum";
                for (const auto& child :
                     fi.folder ? Cleaner::contents(path) : std::vector<std::string>{path}) {
                    const FileInfo ci = info(child);
                    // journald's archived files carry "@" in their names;
                    // the file being written never goes.
                    if (archivedOnly &&
                        std::string(PathText::lastComponent(child)).find('@') == std::string::npos)
                        continue;
                    const std::int64_t newest = ci.folder ? newestBelow(child, limit) : ci.mtime;
                    if (newest <= limit) bytes += sizeOf(store, child, ci);
                }
            } else {
                bytes = sizeOf(store, path, fi);
                // A prune command leaves what other places link to.
                if (line.method == Method::userCommand && !s.asFiles && fi.folder)
                    bytes = std::max<std::int64_t>(0, bytes - store.linkedBytes(path));
            }
            const Place rootsPlace{path, line.programs};
            const Place* spec = place ? place : line.programs.empty() ? nullptr : &rootsPlace;
            if (spec) {
                if (const RunningProgram* p = holder(*spec, path, running)) {
                    s.skippedPlaces.push_back(path);
                    s.skippedBytes += bytes;
                    if (std::find(s.runningNames.begin(), s.runningNames.end(), p->name) ==
                        s.runningNames.end())
                        s.runningNames.push_back(p->name);
                    continue;
                }
            }
            // A place may hold what its row keeps (a music app's offline
            // tracks in its cache) or another row's places (a Flatpak app's
            // live Mesa cache): those stay, around them the rest goes.
            if (fi.folder && !(line.command && !s.asFiles))
                for (const auto& e : st.excluded)
                    if (PathText::isBelow(e, path) &&
                        std::none_of(
                            s.leftInside.begin(), s.leftInside.end(),
                            [&](const std::string& o) { return PathText::isWithin(e, o); })) {
                        const FileInfo ei = info(e);
                        if (!ei.exists) continue;
                        s.leftInside.push_back(e);
                        if (line.olderThanDays == 0) bytes -= sizeOf(store, e, ei);
                    }
            s.places.push_back(path);
            s.bytes += std::max<std::int64_t>(0, bytes);
        }
        // A stale line's command takes its items: with none found (no
        // disabled revision, no kernel dpkg knows of) there is nothing to run.
        if (line.stale && s.prepared && s.places.empty()) s.prepared.reset();
        if (line.staleRule == QuickCleanLine::StaleRule::oldKernels && s.prepared) {
            // One purge of every package found.
            std::vector<std::string> args = {"--purge"};
            args.insert(args.end(), kernelPackageList.begin(), kernelPackageList.end());
            s.prepared->lines = {Shell::CommandLine{s.prepared->program, args}};
            s.prepared->adminCommands = {{line.command->id, kernelPackageList}};
            s.prepared->commandLine = s.prepared->lines.front().text();
        }
        if (!s.available) s.bytes = 0;
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<std::string> fileTargets(const QuickLineState& s, std::int64_t nowSeconds) {
    std::vector<std::string> out;
    const std::int64_t limit = nowSeconds - std::int64_t(s.line.olderThanDays) * 86400;
    for (const auto& place : s.places) {
        const FileInfo fi = info(place);
        if (!fi.exists) continue;
        const bool holdsLeftOut = fi.folder && std::any_of(s.leftInside.begin(), s.leftInside.end(),
                                                           [&](const std::string& e) {
                                                               return PathText::isBelow(e, place);
                                                           });
        const auto contents = [](const std::string& folder) {
            return Cleaner::contentsToEmpty(folder);
        };
        std::vector<std::string> items =
            holdsLeftOut
                ? (s.line.stale ? RootNesting::deletionTargets({place}, s.leftInside, contents)
                                : RootNesting::emptyingTargets({place}, s.leftInside, contents))
            : fi.folder && !s.line.stale ? Cleaner::contentsToEmpty(place)
                                         : std::vector<std::string>{place};
        // An AVD is its folder and the .ini beside it that names it.
        if (s.line.staleRule == QuickCleanLine::StaleRule::staleAndroid && place.size() > 4 &&
            place.compare(place.size() - 4, 4, ".avd") == 0 &&
            info(place.substr(0, place.size() - 4) + ".ini").exists)
            items.push_back(place.substr(0, place.size() - 4) + ".ini");
        for (auto& item : items) {
            if (s.line.olderThanDays > 0) {
                const FileInfo ci = info(item);
                const std::int64_t newest = ci.folder ? newestBelow(item, limit) : ci.mtime;
                if (newest > limit) continue;
            }
            out.push_back(std::move(item));
        }
    }
    return out;
}

}  // namespace QuickCleanLines
}  // namespace kelvara
