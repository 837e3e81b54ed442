// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux table: the XDG base folders for what follows the XDG Base
// Directory specification, each tool's own documented folder for the rest,
// and the system's places below /var.
#include <algorithm>
#include <cstdlib>

#include "catalog/catalog.h"
#include "catalog/common_rows.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/protected_places.h"

namespace kelvara::Catalog {

namespace {

// A variable's value when it holds an absolute path (without trailing "/").
std::string absoluteVariable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return {};
    return std::string(PathText::trimTrailingSlashes(v));
}

// $TMPDIR as an extra root of "temp": never one inside the home folder
// (where it would offer the user's own files for deletion for good), and
// not /tmp or /var/tmp again, compared as the folders they name. One that
// is "/", the home or holds it however spelled stays, so that the bulk rule
// refuses the category naming the place instead of quietly using it.
std::string extraTempFolder(const std::string& home) {
    std::string t = absoluteVariable("TMPDIR");
    if (t.empty() || t == "/tmp" || t == "/var/tmp") return {};
    const auto folder = ProtectedPlaces::resolve(t);
    if (!folder) return PathText::isWithin(t, home) ? std::string() : t;  // nothing there yet
    for (const char* shared : {"/tmp", "/var/tmp"})
        if (const auto s = ProtectedPlaces::resolve(shared); s && s->id == folder->id) return {};
    if (const auto h = ProtectedPlaces::resolve(home); h && h->id != folder->id)
        for (const auto& id : folder->chain)
            if (id == h->id) return {};  // inside the home
    return t;
}

std::string orDefault(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

// The measure-only rows and what their tooltip says.
std::string engineOnlyText(const std::string& id) {
    if (id == "docker")
        return "Docker のデータは Docker だけが変更できます (ファイルを直接削除すると Docker "
               "が壊れます)。「docker system prune」で削除してください。";
    if (id == "podman")
        return "Podman のデータは Podman だけが変更できます (ファイルを直接削除すると Podman "
               "が壊れます)。「podman system prune」で削除してください。";
    if (id == "flatpak")
        return "Flatpak のインストール先は flatpak だけが変更できます。「flatpak uninstall "
               "--unused」か「Flatpak ランタイム」の画面から削除してください。";
    if (id == "snap")
        return "Snap のリビジョンは snapd だけが変更できます。「snap remove NAME "
               "--revision=R」で古いリビジョンを削除してください。";
    if (id == "apt")
        return "APT のパッケージキャッシュは apt だけが変更できます (使用中のロックと partial/ "
               "があります)。「apt-get clean」で削除してください。";
    if (id == "old_kernels")
        return "カーネルはパッケージマネージャが管理しています。クイッククリーンの「古いカーネル」"
               "か、管理者として「apt-get autoremove --purge」で削除してください (使用中のカーネル"
               "と新しい 2 つは残ります。apt-get は自動でインストールされ不要になったほかのパッケー"
               "ジも削除します)。";
    if (id == "journal")
        return "ジャーナルは journald が管理しています (書き込み中のファイルもあります)。"
               "「journalctl --vacuum-time=2weeks」で古いログを削除してください。";
    return {};
}

// What deleting a row's contents means where its risk's shared note would
// say something untrue of it: the safe rows' note says their contents come
// back by themselves, which logs and crash reports never do; the caution
// note asks for deleting items one by one, which an engine's rows refuse.
std::string rowNote(const std::string& id) {
    if (id == "user_logs" || id == "system_logs" || id == "journal")
        return "ログは再生成されません。削除した期間の記録はなくなりますが、アプリやシステムの動作"
               "には影響しません。";
    if (id == "crash_dumps")
        return "クラッシュレポートとコアダンプは再生成されません。削除すると不具合の調査や報告に使"
               "えなくなりますが、システムの動作には影響しません。";
    if (id == "jvm_caches")
        return "削除しても次のビルドで再ダウンロードされます。ただし mvn install で入れた自作の成果"
               "物は再ダウンロードできません。";
    if (id == "temp")
        return "作業中のファイルが含まれることがあり、削除したものは再生成されません。中身を確認し"
               "てから削除してください。";
    if (id == "downloads")
        return "ダウンロードしたファイルは再生成されません。必要になれば再ダウンロードが必要です。";
    if (id == "ai_models" || id == "app_models")
        return "削除したモデルは再生成されません。使う機能なら再ダウンロードが必要です (数 GB にな"
               "ることもあります)。";
    if (id == "apt")
        return "削除したパッケージファイルは、必要になれば apt が再ダウンロードします。ファイルを直"
               "接削除せず、apt で削除してください。";
    if (id == "docker")
        return "削除したイメージは再ダウンロードできますが、コンテナとボリュームのデータは失われま"
               "す。ファイルを直接削除せず、Docker のコマンドで削除してください。";
    if (id == "podman")
        return "削除したイメージは再ダウンロードできますが、コンテナとボリュームのデータは失われま"
               "す。ファイルを直接削除せず、Podman のコマンドで削除してください。";
    if (id == "flatpak")
        return "アプリとランタイムは再インストールできますが、使われているランタイムを削除するとそ"
               "のアプリが起動しなくなります。ファイルを直接削除せず、flatpak で削除してください。";
    if (id == "snap")
        return "古いリビジョンを削除すると、snap revert でその版に戻せなくなります。ファイルを直接"
               "削除せず、snap で削除してください。";
    if (id == "old_kernels")
        return "古いカーネルを削除すると、起動メニューからその版を選べなくなります。ファイルを直接"
               "削除せず、パッケージとして削除してください。";
    if (id == "snapshots")
        return "スナップショットを削除すると、その時点にはシステムを戻せなくなります。削除は元に戻"
               "せません。";
    if (id == "runtimes")
        return "使われているランタイムを削除すると、それを使うアプリが起動しなくなります。必要にな"
               "れば再インストールできます。";
    return {};
}

// Folders under /var/cache that hold state rather than a cache: debconf's
// database (every package's configuration answers and its passwords, not
// rebuilt by anything), snapd's, named's working folder (zone files and
// managed keys on Debian), LightDM's per-user session choices, and what
// dictionaries-common and cracklib generate when their packages are
// installed (rebuilt only by their package triggers). apt's archives (its
// lock and partial downloads among them) are the apt row's, left out as a
// nested row's root.
std::vector<std::string> systemCacheState() {
    std::vector<std::string> out;
    for (const char* name :
         {"debconf", "snapd", "bind", "lightdm", "dictionaries-common", "cracklib"})
        out.push_back(std::string("/var/cache/") + name);
    return out;
}

}  // namespace

// The rows of a desktop used for games and media, and what they add to the
// rows above: kept apart from the table so each can be read on its own.
namespace {

std::vector<std::string> steamInstalls(const std::string& h, const std::string& D) {
    // ~/.steam/root is the link Steam keeps to its install; the data folder
    // stands in where the link is missing; the Flatpak keeps its own home.
    const std::string flat = h + "/.var/app/com.valvesoftware.Steam";
    return {h + "/.steam/root", D + "/Steam", flat + "/.steam/root", flat + "/.local/share/Steam"};
}

std::vector<CleanCategory> gamesAndMediaRows(const LinuxBases& b, const std::string& h) {
    const std::string& C = b.cache;
    const std::string& D = b.data;
    const std::string& G = b.config;
    const std::string var = h + "/.var/app";
    std::vector<std::string> launchers = steamInstalls(h, D);
    for (const std::string& p :
         {G + "/lutris", D + "/lutris", var + "/net.lutris.Lutris/config/lutris",
          var + "/net.lutris.Lutris/data/lutris", G + "/heroic",
          var + "/com.heroicgameslauncher.hgl/config/heroic"})
        launchers.push_back(p);
    std::vector<std::string> models;
    for (const std::string& browser : {G + "/google-chrome", G + "/chromium", G + "/microsoft-edge",
                                       var + "/*/config/google-chrome", var + "/*/config/chromium"})
        models.push_back(browser + "/OptGuideOnDeviceModel");
    for (const std::string& kd : {D + "/kdenlive", var + "/org.kde.kdenlive/data/kdenlive"}) {
        models.push_back(kd + "/speechmodels/*");
        models.push_back(kd + "/venv");
    }
    models.push_back(C + "/whisper/*");

    auto row = [](std::string id, std::string group, std::string name, std::string icon,
                  std::string detail, Risk risk, std::vector<std::string> patterns,
                  RootDiscovery discovery) {
        CleanCategory c;
        c.id = std::move(id);
        c.group = std::move(group);
        c.name = std::move(name);
        c.icon = std::move(icon);
        c.detail = std::move(detail);
        c.risk = risk;
        c.patterns = std::move(patterns);
        c.scanOnLaunch = true;
        c.discovery = discovery;
        return c;
    };
    using RD = RootDiscovery;
    return {
        row("game_leftovers", "ゲーム", "アンインストール済みゲームの残り", "gamecontroller",
            "Steam のどのライブラリにもインストールされていないゲームのシェーダーキャッシュ、"
            "Proton の環境 (compatdata)、途中のダウンロードと一時ファイル。compatdata には"
            "セーブデータが残っていることがあります。",
            Risk::caution, steamInstalls(h, D), RD::gameLeftovers),
        row("launcher_runtimes", "ゲーム", "使われていない Proton / Wine", "wrench.and.screwdriver",
            "Steam の互換ツール設定、Lutris と Heroic のゲーム設定のどれにも選ばれていない "
            "Proton と Wine のビルド。Steam の Proton は Steam からアンインストールするのが確実"
            "です。",
            Risk::caution, launchers, RD::launcherRuntimes),
        row("steam_caches", "ゲーム", "Steam のキャッシュとログ", "gamecontroller",
            "Steam クライアントのキャッシュ (appcache の httpcache と librarycache、depotcache、"
            "htmlcache) とログ。必要に応じて作り直されます。Steam の起動中は対象にしません。",
            Risk::safe, steamInstalls(h, D), RD::steamCaches),
        row("project_caches", "キャッシュ", "動画編集のプロジェクトキャッシュ", "film",
            "Kdenlive のプロジェクトごとのキャッシュ (プロキシ、サムネイル、プレビュー)。作り直せ"
            "ます。14 日以内に編集したプロジェクトの分は残します。",
            Risk::safe, {C + "/kdenlive", var + "/org.kde.kdenlive/cache/kdenlive"},
            RD::projectCaches),
        row("downloads", "アプリ / ユーザーデータ", "ダウンロード済みのインストーラとイメージ",
            "arrow.down.circle",
            "ダウンロードフォルダの ISO やディスクイメージ、.deb / .rpm / AppImage / .run、"
            "アーカイブと、途中で止まったダウンロード (.part, .crdownload)。古い順に並べます。"
            "必要なものか確かめてから削除してください。",
            Risk::caution, {h, G + "/user-dirs.dirs"}, RD::downloads),
        row("removed_apps", "アプリ / ユーザーデータ", "削除済みアプリの残りフォルダ",
            "trash.slash",
            "アンインストールされたアプリのフォルダ。Flatpak はユーザーとシステムのどちらにも"
            "インストールされていないアプリの ~/.var/app/ID、ほかは Discord, Spotify, Slack 等の"
            "プログラムがどこにも無いときの設定フォルダ。設定やログイン情報が含まれます。",
            Risk::caution,
            {var, D + "/flatpak/app", std::string("/var/lib/flatpak/app"),
             std::string("/etc/flatpak/installations.d"), h},
            RD::removedApps),
        row("app_models", "アプリ / ユーザーデータ", "アプリがダウンロードしたモデル", "brain",
            "ブラウザのオンデバイス AI モデル、Kdenlive の音声認識モデルとその Python 環境、"
            "Whisper のモデル。1 つずつ表示します。使う機能なら再ダウンロードが必要です。",
            Risk::caution, models, RD::patterns),
        row("old_kernels", "システム", "古いカーネル", "cpu",
            "使用中のカーネルと新しい 2 つを除く、インストール済みのカーネル (/boot)、モジュール "
            "(/lib/modules) とヘッダー (/usr/src)。",
            Risk::caution, {std::string("/lib/modules")}, RD::oldKernels),
    };
}

// The deeper caches of Chromium browsers and Electron apps (native, in
// their Flatpak, and in their partitions), OBS's logs and its browser
// source's cache, and what the cache rows keep.
void extendForDesktopApps(std::vector<CleanCategory>& rows, const LinuxBases& b,
                          const std::string& h) {
    const std::string& C = b.cache;
    const std::string& G = b.config;
    const std::string var = h + "/.var/app";
    // A Chromium engine's folder (an Electron app's, a browser's user data)
    // and a profile or partition of one.
    const std::vector<std::string> engine = {"Cache",
                                             "Code Cache",
                                             "GPUCache",
                                             "DawnCache",
                                             "DawnGraphiteCache",
                                             "DawnWebGPUCache",
                                             "GrShaderCache",
                                             "ShaderCache",
                                             "GraphiteDawnCache",
                                             "Service Worker/CacheStorage",
                                             "Service Worker/ScriptCache",
                                             "Crash Reports"};
    const std::vector<std::string> profile = {"Cache",
                                              "Code Cache",
                                              "GPUCache",
                                              "DawnCache",
                                              "DawnGraphiteCache",
                                              "DawnWebGPUCache",
                                              "Service Worker/CacheStorage",
                                              "Service Worker/ScriptCache"};
    std::vector<std::string> deeper;
    // The table names these four below ~/.config already.
    for (const auto& e : engine)
        if (e != "Cache" && e != "Code Cache" && e != "GPUCache" &&
            e != "Service Worker/CacheStorage")
            deeper.push_back(G + "/*/" + e);
    for (const auto& e : engine) deeper.push_back(var + "/*/config/*/" + e);
    for (const std::string& parts : {G + "/*/Partitions/*", var + "/*/config/*/Partitions/*"})
        for (const auto& e : profile) deeper.push_back(parts + "/" + e);
    for (const std::string& browser :
         {G + "/google-chrome", G + "/chromium", G + "/microsoft-edge", G + "/vivaldi",
          G + "/BraveSoftware/Brave-Browser", var + "/*/config/google-chrome",
          var + "/*/config/chromium", var + "/*/config/BraveSoftware/Brave-Browser"})
        for (const auto& e : profile)
            if (e != "Cache" && e != "Code Cache") deeper.push_back(browser + "/*/" + e);
    for (const std::string& brave :
         {G + "/BraveSoftware/Brave-Browser", var + "/*/config/BraveSoftware/Brave-Browser"})
        for (const char* e : {"GrShaderCache", "ShaderCache", "GraphiteDawnCache", "Crash Reports"})
            deeper.push_back(brave + "/" + e);
    const std::vector<std::string> obs = {G + "/obs-studio",
                                          var + "/com.obsproject.Studio/config/obs-studio"};
    for (const auto& o : obs)
        for (const auto& e : profile) deeper.push_back(o + "/plugin_config/obs-browser/" + e);

    for (auto& r : rows) {
        auto add = [&r](const std::vector<std::string>& more) {
            r.patterns.insert(r.patterns.end(), more.begin(), more.end());
        };
        if (r.id == "browser_caches") add(deeper);
        if (r.id == "user_logs")
            for (const auto& o : obs) add({o + "/logs", o + "/crashes"});
        // Flatpak apps' own Mesa caches join the shader row, which stays out
        // of the quick clean: Mesa caps them and they are in use while the
        // app runs.
        if (r.id == "shader_caches")
            add({var + "/*/cache/mesa_shader_cache", var + "/*/cache/mesa_shader_cache_db"});
        // Offline tracks a music app keeps in its cache are the user's
        // downloads, not cache; the video editor's caches have a row that
        // keeps the projects being worked on.
        if (r.id == "user_caches") {
            r.keep.push_back(C + "/spotify/Storage");
            r.keep.push_back(C + "/kdenlive");
            r.detail +=
                "音楽アプリ (Spotify) がオフライン再生用に保存した曲はキャッシュではないので残し"
                "ます。";
        }
        if (r.id == "sandbox_app_caches") {
            r.keep.push_back(var + "/*/cache/spotify/Storage");
            r.keep.push_back(var + "/org.kde.kdenlive/cache/kdenlive");
            r.detail +=
                "音楽アプリ (Spotify) がオフライン再生用に保存した曲はキャッシュではないので残し"
                "ます。";
        }
    }
}

}  // namespace

LinuxBases linuxBases() {
    using Platform::XdgBase;
    LinuxBases b;
    b.home = home();
    b.cache = Platform::xdgFolder(XdgBase::cache, b.home);
    b.data = Platform::xdgFolder(XdgBase::data, b.home);
    b.config = Platform::xdgFolder(XdgBase::config, b.home);
    b.state = Platform::xdgFolder(XdgBase::state, b.home);
    b.extraTemp = extraTempFolder(b.home);
    // The home trash; the volumes' trashes join it once the platform lists them.
    b.trashes = {b.data + "/Trash"};
    b.cargoHome = absoluteVariable("CARGO_HOME");
    b.rustupHome = absoluteVariable("RUSTUP_HOME");
    b.goCache = absoluteVariable("GOCACHE");
    b.goModCache = absoluteVariable("GOMODCACHE");
    if (b.goModCache.empty()) {
        // GOPATH is a list; the module cache lives in its first entry.
        if (const char* gp = std::getenv("GOPATH"); gp && gp[0] == '/') {
            const std::string_view all(gp);
            const std::string_view first = all.substr(0, all.find(':'));
            b.goModCache = PathText::join(PathText::trimTrailingSlashes(first), "pkg/mod");
        }
    }
    b.androidSdk = absoluteVariable("ANDROID_HOME");
    b.gradleHome = absoluteVariable("GRADLE_USER_HOME");
    return b;
}

std::vector<CleanCategory> buildLinux(const LinuxBases& b) {
    // The home folder "/" would otherwise give "//.npm".
    const std::string h = b.home == "/" ? std::string() : b.home;
    const std::string& C = b.cache;
    const std::string& D = b.data;
    const std::string& G = b.config;
    const std::string cargo = orDefault(b.cargoHome, h + "/.cargo");
    const std::string rustup = orDefault(b.rustupHome, h + "/.rustup");
    const std::string gradle = orDefault(b.gradleHome, h + "/.gradle");

    std::vector<std::string> temp = {"/tmp", "/var/tmp"};
    if (!b.extraTemp.empty()) temp.push_back(b.extraTemp);

    using E = CleanCategory::Emptying;
    std::vector<CleanCategory> rows = {
        {"user_caches",
         "キャッシュ",
         "ユーザーキャッシュ (~/.cache)",
         "archivebox",
         "各アプリが ~/.cache に溜めるキャッシュ。下の行に分けた分を除きます。入力メソッドや"
         "デスクトップが使用中のものは残します。",
         Risk::caution,
         CategoryKind::folders,
         {C},
         true,
         false,
         // Live state of running programs: the document portal's mount,
         // input methods, the desktop shell's and mail client's caches.
         {C + "/doc", C + "/ibus", C + "/evolution", C + "/kwin", C + "/plasmashell",
          C + "/krunner", C + "/gnome-software", C + "/tracker3", C + "/ksycoca*"}},
        {"thumbnails",
         "キャッシュ",
         "サムネイル",
         "photo",
         "ファイルマネージャが作る画像や動画の縮小版。必要に応じて作り直されます。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/thumbnails", h + "/.thumbnails"},
         true,
         true},
        {"browser_caches",
         "キャッシュ",
         "ブラウザ / Electron アプリのキャッシュ",
         "globe",
         "Chrome, Chromium, Brave, Firefox と Electron アプリ (VS Code, Slack 等) の"
         "キャッシュ。ブラウザを終了してから削除を。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/chromium", C + "/google-chrome", C + "/BraveSoftware",
          C + "/mozilla/firefox/*/cache2", G + "/*/Cache", G + "/*/Code Cache", G + "/*/GPUCache",
          G + "/*/Service Worker/CacheStorage"},
         true,
         false},
        {"sandbox_app_caches",
         "キャッシュ",
         "Flatpak / Snap アプリのキャッシュ",
         "shippingbox",
         "Flatpak アプリ (~/.var/app) と Snap アプリ (~/snap) がそれぞれ持つキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {h + "/.var/app/*/cache", h + "/snap/*/common/.cache"},
         true,
         true},
        {"shader_caches",
         "キャッシュ",
         "GPU シェーダーキャッシュ",
         "cpu",
         "Mesa, NVIDIA, Qt がコンパイル済みシェーダーを保存する場所。次回起動時に作り直され"
         "ます。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/mesa_shader_cache", C + "/mesa_shader_cache_db", C + "/nvidia",
          C + "/qtshadercache-*", h + "/.nv/ComputeCache"},
         true,
         false},
        {"system_caches",
         "キャッシュ",
         "システムキャッシュ",
         "lock.shield",
         "/var/cache。削除には管理者パスワードが必要な場合があります。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/var/cache")},
         true,
         false,
         systemCacheState()},
        {"temp",
         "キャッシュ",
         "一時ファイル (/tmp, /var/tmp)",
         "clock.arrow.circlepath",
         "プログラムが一時的に作るファイル。まとめて削除するときは、自分のファイルのうち 24 "
         "時間以上変更されていないものだけを削除します。",
         Risk::caution,
         CategoryKind::folders,
         temp,
         true,
         false,
         {},
         E::staleOwnItems},
        {"user_logs",
         "ログ",
         "ユーザーログ",
         "doc.text",
         "古い X セッションのログや npm のログ。",
         Risk::safe,
         CategoryKind::folders,
         {h + "/.xsession-errors.old", D + "/xorg/*.old", h + "/.npm/_logs"},
         true,
         true},
        {"system_logs",
         "ログ",
         "ローテート済みのシステムログ",
         "doc.text.magnifyingglass",
         "/var/log の古い世代 (.1, .gz, .old)。削除には管理者パスワードが必要な場合があります。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/var/log/*.[0-9]"), std::string("/var/log/*.gz"),
          std::string("/var/log/*.old"), std::string("/var/log/*/*.[0-9]"),
          std::string("/var/log/*/*.gz"), std::string("/var/log/*/*.old")},
         true,
         false},
        {"journal",
         "ログ",
         "システムジャーナル",
         "list.bullet.rectangle",
         "systemd のジャーナル。2 週間より古いログを journalctl --vacuum-time=2weeks "
         "で整理します。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/var/log/journal")},
         true,
         false},
        {"crash_dumps",
         "ログ",
         "クラッシュレポート / コアダンプ",
         "exclamationmark.octagon",
         "異常終了したプログラムのレポートとコアダンプ (/var/crash, systemd-coredump)。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/var/crash"), std::string("/var/lib/systemd/coredump")},
         true,
         false},
        CommonRows::nodeCaches({h + "/.npm/_cacache", C + "/yarn", h + "/.yarn/berry/cache",
                                D + "/pnpm/store", h + "/.bun/install/cache"}),
        {"python_caches",
         "開発ツール",
         "Python パッケージキャッシュ",
         "chevron.left.forwardslash.chevron.right",
         "pip / Poetry / uv / conda がダウンロードしたパッケージ。削除後は再ダウンロードされ"
         "ます。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/pip", C + "/pypoetry", C + "/uv", h + "/miniconda3/pkgs", h + "/anaconda3/pkgs",
          h + "/miniforge3/pkgs", h + "/.conda/pkgs"},
         true,
         false},
        {"jvm_caches",
         "開発ツール",
         "Gradle / Maven",
         "cup.and.saucer",
         "依存関係のキャッシュと Gradle 本体のダウンロード。削除後は再ダウンロードされます。",
         Risk::safe,
         CategoryKind::folders,
         {gradle + "/caches", gradle + "/wrapper/dists", h + "/.m2/repository"},
         true,
         false},
        {"rust_go",
         "開発ツール",
         "Cargo / Go",
         "gearshape.2",
         "Rust / Go の依存キャッシュと Go のビルドキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {cargo + "/registry", cargo + "/git", orDefault(b.goCache, C + "/go-build"),
          orDefault(b.goModCache, h + "/go/pkg/mod")},
         true,
         false},
        {"rust_toolchains",
         "開発ツール",
         "Rust ツールチェーン",
         "wrench.and.screwdriver",
         "rustup でインストールしたツールチェーン。使っていない版は rustup toolchain "
         "uninstall で削除を。",
         Risk::caution,
         CategoryKind::folders,
         {rustup + "/toolchains"},
         true,
         false},
        {"build_caches",
         "開発ツール",
         "C/C++ ビルドキャッシュ",
         "hammer",
         "ccache / sccache / Bazel のキャッシュ。次回ビルドが遅くなるだけで再生成されます。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/ccache", h + "/.ccache", C + "/sccache", C + "/bazel"},
         true,
         false},
        {"ide_caches",
         "開発ツール",
         "IDE キャッシュ",
         "curlybraces",
         "JetBrains IDE のキャッシュとインデックス、VS Code のキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {C + "/JetBrains", G + "/Code/CachedData", G + "/Code/CachedExtensionVSIXs"},
         true,
         false},
        {"ai_models",
         "開発ツール",
         "AI モデル",
         "brain",
         "Hugging Face, Ollama, PyTorch がダウンロードしたモデル。1 つで数 GB になることも。",
         Risk::caution,
         CategoryKind::folders,
         {C + "/huggingface/hub", h + "/.ollama/models",
          // Ollama's Linux service keeps its models in its own user's home.
          std::string("/usr/share/ollama/.ollama/models"), C + "/torch"},
         true,
         false},
        {"test_browsers",
         "開発ツール",
         "テスト用ブラウザ",
         "macwindow",
         "Playwright / Puppeteer / Cypress がダウンロードしたブラウザ。必要なら再インストール"
         "されます。",
         Risk::safe,
         CategoryKind::folders,
         // Puppeteer and Cypress use ~/.cache whatever XDG_CACHE_HOME says.
         {C + "/ms-playwright", h + "/.cache/puppeteer", h + "/.cache/Cypress"},
         true,
         false},
        {"docker",
         "開発ツール",
         "Docker",
         "cylinder.split.1x2",
         "イメージ・コンテナ・ボリューム。ここは直接消さず docker system prune 等を推奨。",
         Risk::caution,
         CategoryKind::folders,
         {std::string("/var/lib/docker"), D + "/docker"},
         true,
         false},
        {"podman",
         "開発ツール",
         "Podman",
         "cylinder.split.1x2",
         "Podman のイメージとコンテナ。podman system prune 等での整理を推奨。",
         Risk::caution,
         CategoryKind::folders,
         {D + "/containers/storage", std::string("/var/lib/containers/storage")},
         true,
         false},
        CommonRows::android({h + "/.android/avd", orDefault(b.androidSdk, h + "/Android/Sdk")}),
        // Its folders are found under the home folder by a search of their
        // own, not by patterns.
        {"project_builds",
         "開発ツール",
         "プロジェクトのビルド成果物",
         "folder.badge.gearshape",
         "ホーム内のプロジェクトのビルド出力 (CACHEDIR.TAG の付いたフォルダ) と node_modules。"
         "ビルドやインストールで作り直せます。",
         Risk::caution,
         CategoryKind::folders,
         {},
         true,
         false},
        {"mail",
         "アプリ / ユーザーデータ",
         "メール",
         "envelope",
         "Thunderbird と Evolution のメール本文と添付。削除するとメールが消えます。"
         "メールアプリ内での整理を推奨。",
         Risk::danger,
         CategoryKind::folders,
         {h + "/.thunderbird", D + "/evolution/mail"},
         true,
         false},
        CommonRows::trash(b.trashes),
        {"apt",
         "システム",
         "APT パッケージキャッシュ",
         "shippingbox.fill",
         "ダウンロード済みの .deb パッケージ (apt clean と同じ)。管理者パスワードが必要です。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/var/cache/apt/archives")},
         true,
         false},
        {"flatpak",
         "システム",
         "Flatpak アプリとランタイム",
         "square.stack.3d.up",
         "インストール済みの Flatpak アプリとランタイム。削除は flatpak uninstall で。",
         Risk::caution,
         CategoryKind::folders,
         {D + "/flatpak", std::string("/var/lib/flatpak")},
         true,
         false},
        {"snap",
         "システム",
         "Snap パッケージ (古いリビジョンを含む)",
         "square.stack.3d.up",
         "Snap パッケージのファイル。古いリビジョンは snap remove --revision で削除を。",
         Risk::caution,
         CategoryKind::folders,
         {std::string("/var/lib/snapd/snaps")},
         true,
         false},
        {"snapshots",
         "システム",
         "スナップショット",
         "clock.arrow.2.circlepath",
         "ファイルシステムのスナップショット (Snapper、Timeshift)。システムを以前の状態に戻すための"
         "復元ポイントで、削除したファイルの容量を保持していることがあります。",
         Risk::caution,
         CategoryKind::snapshots,
         {},
         false,
         false},
        {"runtimes",
         "システム",
         "Flatpak ランタイム",
         "square.stack.3d.down.right",
         "Flatpak アプリが使うランタイム (1 つ数百 MB)。",
         Risk::caution,
         CategoryKind::runtimes,
         {},
         false,
         false},
        {"explore_share",
         "探索",
         "~/.local/share 全体",
         "books.vertical",
         "アプリのデータを大きい順に探索。上のカテゴリに無い容量の正体を探すのに。",
         Risk::caution,
         CategoryKind::folders,
         {D},
         false,
         false},
        {"explore_var",
         "探索",
         "/var 全体",
         "building.columns",
         "システムのデータとキャッシュを大きい順に探索。",
         Risk::caution,
         CategoryKind::folders,
         {std::string("/var")},
         false,
         false},
        CommonRows::exploreHome(b.home),
    };
    extendForDesktopApps(rows, b, h);
    // The desktop's rows join their groups; the games' group comes before
    // the apps' one.
    for (auto& more : gamesAndMediaRows(b, h)) {
        auto at = std::find_if(rows.rbegin(), rows.rend(), [&](const CleanCategory& c) {
                      return c.group == more.group;
                  }).base();
        if (at == rows.begin())
            at = std::find_if(rows.begin(), rows.end(), [](const CleanCategory& c) {
                return c.group == "アプリ / ユーザーデータ";
            });
        rows.insert(at, std::move(more));
    }
    for (auto& r : rows) {
        // No byte counts in two rows' totals: every row but the exploration
        // ones leaves out the rows whose roots lie inside its own (the rows
        // inside ~/.cache, apt's archives inside /var/cache).
        r.disjoint = r.group != "探索";
        // Build outputs are searched for below the home folder.
        if (r.id == "project_builds") {
            r.patterns = {b.home};
            r.discovery = RootDiscovery::projectBuilds;
        }
    }
    // Folders only their engine may change: deleting them as files breaks
    // the engine or leaves its records wrong; each has its own command.
    for (auto& c : rows) {
        c.engineOnly = engineOnlyText(c.id);
        c.note = rowNote(c.id);
    }
    return rows;
}

}  // namespace kelvara::Catalog
