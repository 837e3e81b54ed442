#include "tools/quick_clean_lines.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "platform/path_text.h"
#include "scan/path_glob.h"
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
    add({"browser_caches",
         "browser_caches",
         "ブラウザ / Electron アプリのキャッシュ",
         Method::files,
         {{C + "/chromium", {"chromium", "chromium-browser"}},
          {C + "/google-chrome", {"chrome", "google-chrome"}},
          {C + "/BraveSoftware", {"brave", "brave-browser"}},
          {C + "/mozilla/firefox/*/cache2", firefox},
          // An Electron app's folder under ~/.config is named after it.
          {G + "/*/Cache", {}, 2},
          {G + "/*/Code Cache", {}, 2},
          {G + "/*/GPUCache", {}, 2},
          {G + "/*/Service Worker/CacheStorage", {}, 3}}});
    add({"sandbox_app_caches",
         "sandbox_app_caches",
         "Flatpak / Snap アプリのキャッシュ",
         Method::files,
         {{h + "/.var/app/*/cache", {}, 2}, {h + "/snap/*/common/.cache", {}, 3}}});
    add({"shader_caches",
         "shader_caches",
         "GPU シェーダーキャッシュ",
         Method::files,
         {{C + "/mesa_shader_cache", {}},
          {C + "/mesa_shader_cache_db", {}},
          {C + "/nvidia", {}},
          {C + "/qtshadercache-*", {}},
          {h + "/.nv/ComputeCache", {}}}});
    add({"user_logs",
         "user_logs",
         "古いユーザーログ",
         Method::files,
         {{h + "/.xsession-errors.old", {}},
          {D + "/xorg/*.old", {}},
          {h + "/.npm/_logs", {"npm"}}}});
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
         "Gradle 本体のダウンロード (wrapper/dists)",
         Method::files,
         {{gradle + "/wrapper/dists", {"gradle"}}},
         Expansion::patterns,
         {},
         false,
         0,
         false,
         "プロジェクトが指定する版は次のビルドで再ダウンロードが必要です。"});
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
    return lines;
}

const RunningProgram* holder(const Place& place, const std::string& path,
                             const std::vector<RunningProgram>& running) {
    std::vector<std::string> names = place.programs;
    if (place.nameFromEnd > 0) {
        const std::string n = component(path, place.nameFromEnd);
        if (!n.empty()) names.push_back(lower(n));
    }
    if (names.empty()) return nullptr;
    return RunningPrograms::find(running, names);
}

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
                for (auto& q : paths) found.emplace_back(std::move(q), &p);
            }
        }
        std::set<std::string> seen;
        for (const auto& [path, place] : found) {
            if (!seen.insert(path).second) continue;
            if (!insideRoots(path, st) || leftOut(path, st)) continue;
            const FileInfo fi = info(path);
            if (!fi.exists) continue;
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
            if (place) {
                if (const RunningProgram* p = holder(*place, path, running)) {
                    s.skippedPlaces.push_back(path);
                    s.skippedBytes += bytes;
                    if (std::find(s.runningNames.begin(), s.runningNames.end(), p->name) ==
                        s.runningNames.end())
                        s.runningNames.push_back(p->name);
                    continue;
                }
            }
            s.places.push_back(path);
            s.bytes += bytes;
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
        std::vector<std::string> items =
            fi.folder ? Cleaner::contentsToEmpty(place) : std::vector<std::string>{place};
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

std::string administratorLine(const std::vector<PreparedCommand>& commands,
                              const std::vector<std::string>& files, const ToolConfig& tools) {
    std::vector<std::string> steps;
    for (const auto& c : commands) steps.push_back(c.commandLine);
    if (!files.empty()) steps.push_back(Cleaner::adminCommandLine(files, tools));
    if (steps.empty()) return {};
    if (steps.size() == 1) return steps[0];
    // Every step runs; the line fails when one of them did.
    std::string line = "s=0";
    for (const auto& step : steps) line += "\n(" + step + "\n) || s=1";
    line += "\nexit $s";
    return line;
}

}  // namespace QuickCleanLines
}  // namespace kelvara
