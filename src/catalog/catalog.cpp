// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/catalog.h"

#include "catalog/common_rows.h"

#include "platform/path_text.h"
#include "platform/paths.h"

namespace kelvara::Catalog {

const std::string& home() {
    static const std::string value = Platform::homeFolder();
    return value;
}

std::string tempBaseOf(const std::string& temporaryFolder) {
    // "/x/" gives "/", "x/" gives "".
    return std::string(PathText::parentFolder(temporaryFolder));
}

const std::string& tempBase() {
    static const std::string value = tempBaseOf(Platform::temporaryFolder());
    return value;
}

bool isSystemTempBase(const std::string& tempBase) {
    for (const char* prefix : {"/var/folders/", "/private/var/folders/"}) {
        const std::string_view p(prefix);
        if (tempBase.size() > p.size() && tempBase.compare(0, p.size(), p) == 0) return true;
    }
    return false;
}

std::vector<CleanCategory> build(const std::string& home, const std::string& tempBaseIn) {
    // No per-user temporary folder: "temp" has no folders. One directly
    // under "/" would otherwise give "//C".
    std::vector<std::string> tempPatterns;
    if (!tempBaseIn.empty()) {
        const std::string tempBase = tempBaseIn == "/" ? std::string() : tempBaseIn;
        tempPatterns = {tempBase + "/C", tempBase + "/T"};
    }
    return {
        {"user_caches",
         "キャッシュ",
         "ユーザーキャッシュ",
         "archivebox",
         "各アプリが ~/Library/Caches に溜めるキャッシュ。Homebrew, pip, SwiftPM, "
         "ブラウザ等もここ。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Caches"},
         true,
         true},
        {"container_caches",
         "キャッシュ",
         "サンドボックスアプリのキャッシュ",
         "shippingbox",
         "App Store 系アプリが Containers 内に持つキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Containers/*/Data/Library/Caches"},
         true,
         true},
        {"system_caches",
         "キャッシュ",
         "システムキャッシュ",
         "lock.shield",
         "/Library/Caches。削除には管理者パスワードが必要な場合があります。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/Library/Caches")},
         true,
         false},
        {"temp", "キャッシュ", "一時ファイル (var/folders)", "clock.arrow.circlepath",
         "OS "
         "がユーザーごとに割り当てる一時領域。実行中のアプリが使っている場合があるので、アプリ終了"
         "後に削除を。",
         Risk::caution, CategoryKind::folders, tempPatterns, true, false},
        {"user_logs",
         "ログ",
         "ユーザーログ",
         "doc.text",
         "~/Library/Logs。アプリのログや診断レポート。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Logs"},
         true,
         true},
        {"system_logs",
         "ログ",
         "システムログ",
         "doc.text.magnifyingglass",
         "/Library/Logs と /var/log。削除には管理者パスワードが必要な場合があります。",
         Risk::safe,
         CategoryKind::folders,
         {std::string("/Library/Logs"), std::string("/private/var/log")},
         true,
         false},
        {"derived_data",
         "Xcode / シミュレータ",
         "DerivedData",
         "hammer",
         "Xcode のビルド中間生成物・インデックス。次回ビルドで再生成されます。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Developer/Xcode/DerivedData"},
         true,
         true},
        {"device_support",
         "Xcode / シミュレータ",
         "DeviceSupport (実機シンボル)",
         "iphone",
         "接続した実機の OS バージョンごとのデバッグ用シンボル。古い OS 分は削除して "
         "OK。必要なら再ダウンロードされます。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Developer/Xcode/*DeviceSupport"},
         true,
         false},
        {"xcode_archives",
         "Xcode / シミュレータ",
         "Archives",
         "archivebox.fill",
         "アプリのアーカイブ (dSYM "
         "含む)。配布済みビルドのクラッシュ解析に必要なものは残してください。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Developer/Xcode/Archives"},
         true,
         false},
        {"xcode_previews",
         "Xcode / シミュレータ",
         "SwiftUI プレビュー",
         "eye",
         "Xcode プレビュー用のシミュレータとキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Developer/Xcode/UserData/Previews"},
         true,
         true},
        {"xcode_misc",
         "Xcode / シミュレータ",
         "Xcode その他 (ドキュメント/DL/テスト用デバイス)",
         "wrench.and.screwdriver",
         "ドキュメントキャッシュ、ダウンロード、XCTest / Playground 用の一時デバイス。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Developer/Xcode/DocumentationCache",
          home + "/Library/Developer/DVTDownloads", home + "/Library/Developer/XCTestDevices",
          home + "/Library/Developer/XCPGDevices"},
         true,
         false},
        {"sim_devices",
         "Xcode / シミュレータ",
         "シミュレータデバイス",
         "ipad.and.iphone",
         "各シミュレータのデータ "
         "(インストール済みアプリ等)。「使用不可のシミュレータを削除」も利用可。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Developer/CoreSimulator/Devices"},
         true,
         false},
        {"sim_caches",
         "Xcode / シミュレータ",
         "シミュレータキャッシュ",
         "memorychip",
         "CoreSimulator の dyld キャッシュ等。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Developer/CoreSimulator/Caches"},
         true,
         true},
        {"sim_runtimes",
         "Xcode / シミュレータ",
         "シミュレータランタイム",
         "square.stack.3d.down.right",
         "ダウンロード済みの iOS / watchOS / tvOS / visionOS シミュレータ (1 つ数 GB)。",
         Risk::caution,
         CategoryKind::runtimes,
         {},
         false,
         false},
        {"homebrew",
         "開発ツール",
         "Homebrew キャッシュ",
         "mug",
         "ダウンロード済みの bottle 等 (ユーザーキャッシュの一部)。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/Caches/Homebrew"},
         true,
         false},
        CommonRows::nodeCaches({home + "/.npm/_cacache", home + "/.yarn/cache",
                                home + "/Library/pnpm/store", home + "/.bun/install/cache"}),
        {"dot_cache",
         "開発ツール",
         "~/.cache",
         "tray.full",
         "pip, Hugging Face モデル, その他 CLI "
         "ツールのキャッシュ。巨大なモデルが入っている事があります。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/.cache"},
         true,
         false},
        {"jvm_caches",
         "開発ツール",
         "Gradle / Maven",
         "cup.and.saucer",
         "依存関係のキャッシュ。削除後は再ダウンロードされます。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/.gradle/caches", home + "/.m2/repository"},
         true,
         false},
        {"cocoapods",
         "開発ツール",
         "CocoaPods",
         "cube",
         "Specs リポジトリとキャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/.cocoapods"},
         true,
         false},
        {"rust_go",
         "開発ツール",
         "Cargo / Go モジュール",
         "gearshape.2",
         "Rust / Go の依存キャッシュ。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/.cargo/registry", home + "/go/pkg/mod"},
         true,
         false},
        {"docker",
         "開発ツール",
         "Docker",
         "cylinder.split.1x2",
         "Docker Desktop の仮想ディスク。ここは直接消さず docker system prune 等を推奨。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Containers/com.docker.docker/Data", home + "/.docker"},
         true,
         false},
        CommonRows::android({home + "/.android/avd", home + "/Library/Android/sdk"}),
        {"app_support",
         "アプリ / ユーザーデータ",
         "Application Support",
         "folder.badge.gearshape",
         "アプリごとのデータ。アンインストール済みアプリのフォルダが残っていることが多い。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Application Support"},
         true,
         false},
        {"containers",
         "アプリ / ユーザーデータ",
         "Containers",
         "square.stack",
         "サンドボックスアプリのデータ。アンインストール済みアプリの分が残っていることがある。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Containers"},
         true,
         false},
        {"group_containers",
         "アプリ / ユーザーデータ",
         "Group Containers",
         "square.stack.fill",
         "アプリグループ共有データ。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Group Containers"},
         true,
         false},
        {"mail",
         "アプリ / ユーザーデータ",
         "メール",
         "envelope",
         "メール本文と添付。削除するとメールが消えます。メール.app 内での整理を推奨。",
         Risk::danger,
         CategoryKind::folders,
         {home + "/Library/Mail"},
         true,
         false},
        {"messages",
         "アプリ / ユーザーデータ",
         "メッセージの添付ファイル",
         "message",
         "iMessage の写真や動画。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Messages/Attachments"},
         true,
         false},
        {"ios_backups",
         "アプリ / ユーザーデータ",
         "iPhone / iPad バックアップ",
         "externaldrive.badge.icloud",
         "Finder で作った端末バックアップ。1 つで数十 GB になることも。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library/Application Support/MobileSync/Backup"},
         true,
         false},
        {"ios_updates",
         "アプリ / ユーザーデータ",
         "iOS ソフトウェアアップデート",
         "arrow.down.circle",
         "端末アップデート用にダウンロードされたファイル。",
         Risk::safe,
         CategoryKind::folders,
         {home + "/Library/iTunes/iPhone Software Updates"},
         true,
         false},
        CommonRows::trash({home + "/.Trash"}),
        {"applications",
         "アプリ / ユーザーデータ",
         "アプリケーション",
         "app.badge",
         "/Applications のサイズ一覧。使っていない巨大アプリを見つけるのに。",
         Risk::danger,
         CategoryKind::folders,
         {std::string("/Applications")},
         true,
         false},
        {"snapshots",
         "システム",
         "Time Machine ローカルスナップショット",
         "clock.arrow.2.circlepath",
         "Time Machine "
         "が起動ディスクに保持する一時スナップショット。「システムデータ」に計上されます。",
         Risk::safe,
         CategoryKind::snapshots,
         {},
         false,
         false},
        {"explore_lib",
         "探索",
         "~/Library 全体",
         "books.vertical",
         "ユーザーライブラリを大きい順に探索。上のカテゴリに無い容量の正体を探すのに。",
         Risk::caution,
         CategoryKind::folders,
         {home + "/Library"},
         false,
         false},
        {"explore_syslib",
         "探索",
         "/Library 全体",
         "building.columns",
         "システムライブラリを大きい順に探索。",
         Risk::caution,
         CategoryKind::folders,
         {std::string("/Library")},
         false,
         false},
        CommonRows::exploreHome(home),
    };
}

std::vector<CleanCategory> macosTable() {
    // Only the system's per-user folder holds "C" and "T" of its own; a
    // TMPDIR the user pointed elsewhere (their home, "/") would make the
    // row offer the user's own folders for deletion.
    const std::string& t = tempBase();
    return build(home(), isSystemTempBase(t) ? t : std::string());
}

std::vector<CleanCategory> linuxTable() {
    return buildLinux(linuxBases());
}

const char* riskNote(Risk r) {
    switch (r) {
        case Risk::safe:
            return "削除しても必要に応じて自動的に再生成されます。関連アプリを終了してから削除する"
                   "と確実です。";
        case Risk::caution:
            return "アプリの設定やデータが含まれる場合があります。中身を確認し、不要なものだけ個別"
                   "に削除してください。";
        case Risk::danger:
            return "削除するとデータを失う可能性があります。内容を理解している場合のみ削除してくだ"
                   "さい。";
    }
    return "";
}

std::string deletionNote(const CleanCategory& c) {
    return c.note.empty() ? std::string(riskNote(c.risk)) : c.note;
}

std::string headerNote(const CleanCategory& c, bool isTrash) {
    return isTrash ? std::string(kTrashEmptyingNote) : deletionNote(c);
}

const char* quickCleanCaption(bool takesTrash) {
    if (!takesTrash)
        return "削除しても自動的に再生成される安全なものだけを選んでまとめて削除します。";
    return "削除しても自動的に再生成されるものとゴミ箱の中身を選んでまとめて削除します。"
           "ゴミ箱を空にすると容量が空きますが、元に戻せません。";
}

const char* riskName(Risk r) {
    switch (r) {
        case Risk::safe:
            return "safe";
        case Risk::caution:
            return "caution";
        case Risk::danger:
            return "danger";
    }
    return "safe";
}

const char* kindName(CategoryKind k) {
    switch (k) {
        case CategoryKind::folders:
            return "folders";
        case CategoryKind::snapshots:
            return "snapshots";
        case CategoryKind::runtimes:
            return "runtimes";
    }
    return "folders";
}

}  // namespace kelvara::Catalog
