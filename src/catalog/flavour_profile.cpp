// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/flavour_profile.h"

namespace kelvara::Catalog {

namespace {

FlavourProfile makeMacosProfile() {
    FlavourProfile p;
    p.groups = {
        "キャッシュ", "ログ", "Xcode / シミュレータ", "開発ツール", "アプリ / ユーザーデータ",
        "システム",   "探索"};
    p.explorationGroup = "探索";
    p.trashId = "trash";
    p.snapshotsId = "snapshots";
    p.runtimesId = "sim_runtimes";
    p.afterRuntimeCleanupId = "sim_devices";
    using A = ToolButton::Action;
    p.tools = {
        {"使用不可のシミュレータを削除",
         "対応ランタイムが無い古いシミュレータ (simctl delete unavailable)",
         {{"実行", "toolDeleteUnavailable", A::removeUnavailable, ""}}},
        {"シミュレータランタイム",
         "ダウンロード済みの iOS 等のランタイムを個別に削除",
         {{"表示", "toolShowRuntimes", A::select, "sim_runtimes"}}},
        {"Time Machine ローカルスナップショット",
         "「システムデータ」に含まれる一時スナップショット",
         {{"表示", "toolShowSnapshots", A::select, "snapshots"}}},
        {"正体不明の容量を探す",
         "~/Library や /Library を大きい順に探索",
         {{"~/Library", "toolExploreLibrary", A::select, "explore_lib"},
          {"/Library", "toolExploreSystemLibrary", A::select, "explore_syslib"}}},
    };
    PlatformWords& w = p.words;
    w.revealLabel = "Finderで表示";
    w.revealFailed = "Finderで表示できませんでした。";
    w.missingHere = "該当するフォルダはこの Mac には存在しません。";
    w.unreadableNotice =
        " 箇所が読み取れませんでした "
        "(アクセス権)。フルディスクアクセスを許可すると正確になります。";
    w.unreadableOffersSettings = true;
    w.browserErrorHint = "フルディスクアクセスを許可するか、管理者権限が必要なフォルダです。";
    w.purgeableLabel = "パージ可能 (macOS が自動解放)";
    w.accessTitle = "フルディスクアクセスが許可されていません";
    w.accessText =
        "メール・メッセージ・Safari 等の保護されたフォルダは読み取れず、サイズが実際より小さく表示"
        "されます。「システム設定 > プライバシーとセキュリティ > フルディスクアクセス」で Kelvara "
        "を許可し、アプリを再起動してください。";
    w.accessOpenLabel = "設定を開く";
    w.protectedSkipped =
        " 項目は macOS に保護されているためスキップしました (Safari, HomeKit, CloudKit "
        "などの純正キャッシュ。容量はわずかで、削除できないのが正常です)。";
    w.protectedSkippedLog = " 項目は macOS 保護のためスキップ";
    w.protectedEvenForAdmin =
        " 項目は macOS に保護されているため管理者権限でも削除できません "
        "(これは正常です)。他の項目は削除しました。";
    w.snapshotsExplanation =
        "Time Machine が有効な Mac では、外部ディスクに書き出す前のバックアップが起動ディスク上に"
        "「ローカルスナップショット」として保持されます。これは Finder やストレージ設定では"
        "「システムデータ」に含まれ、macOS は容量が逼迫すると自動的に削除しますが、"
        "手動で削除して即座に容量を空けることもできます (管理者パスワードが必要)。";
    w.snapshotsConfirmMessage =
        "管理者パスワードの入力が求められます。Time Machine の外部バックアップには影響しません。";
    w.runtimesExplanation =
        "Xcode 15 以降のランタイムはディスクイメージとして /Library/Developer/CoreSimulator "
        "に保存されます。使わない OS バージョンは削除して構いません (必要になれば Xcode > "
        "Settings > Components から再取得)。";
    w.runtimeRedownload = " を解放します。再度使う場合は Xcode から再ダウンロードが必要です。";
    w.snapshotNoun = "ローカルスナップショット";
    w.snapshotsEmpty = "ローカルスナップショットはありません";
    w.snapshotsNoTool = w.snapshotsEmpty;
    w.snapshotsNeedAdmin = w.snapshotsEmpty;
    w.snapshotsListAsAdminLabel.clear();
    w.runtimesEmpty = "ランタイムが見つかりません (Xcode がインストールされていない可能性)";
    w.removeUnavailableLabel = "使用不可のシミュレータを削除";
    w.removeUnavailableTitle = "使用不可のシミュレータを削除しますか？";
    w.removeUnavailableMessage =
        "対応するランタイムが無くなった古いシミュレータデバイスを削除します (xcrun simctl delete "
        "unavailable)。";
    w.removeUnavailableBusy = "シミュレータを整理中…";
    w.removeUnavailableLog = "使用不可のシミュレータを削除";
    w.removeUnavailableDone = "使用不可のシミュレータを削除しました。";
    w.cliSnapshotsNote = "Time Machine's local snapshots";
    w.cliRuntimesNote = "simulator runtimes";
    return p;
}

FlavourProfile makeLinuxProfile() {
    FlavourProfile p;
    p.showsLastUse = true;
    p.groups = {"キャッシュ", "ログ", "開発ツール", "ゲーム", "アプリ / ユーザーデータ",
                "システム",   "探索"};
    p.explorationGroup = "探索";
    p.trashId = "trash";
    p.snapshotsId = "snapshots";
    p.runtimesId = "runtimes";
    p.afterRuntimeCleanupId = "flatpak";
    p.reloadRuntimesAfterCleanup = true;
    p.accessProbePlaces = {"/var/log/journal", "/var/cache",      "/var/lib/systemd/coredump",
                           "/var/crash",       "/var/lib/docker", "/var/lib/flatpak"};
    using A = ToolButton::Action;
    p.tools = {
        {"使用されていない Flatpak ランタイムを削除",
         "どのアプリにも使われていないランタイム (flatpak uninstall --unused)",
         {{"実行", "toolDeleteUnavailable", A::removeUnavailable, ""}}},
        {"Flatpak ランタイム",
         "インストール済みの Flatpak ランタイムを個別に削除",
         {{"表示", "toolShowRuntimes", A::select, "runtimes"}}},
        {"スナップショット",
         "ファイルシステムのスナップショット",
         {{"表示", "toolShowSnapshots", A::select, "snapshots"}}},
        {"正体不明の容量を探す",
         "~/.local/share や /var を大きい順に探索",
         {{"~/.local/share", "toolExploreShare", A::select, "explore_share"},
          {"/var", "toolExploreVar", A::select, "explore_var"}}},
    };
    PlatformWords& w = p.words;
    w.revealLabel = "ファイルマネージャで表示";
    w.revealFailed = "ファイルマネージャを開けませんでした。";
    w.menuAccessKeys = true;
    w.addFolderInMenu = true;
    w.missingHere = "該当するフォルダはこのコンピュータには存在しません。";
    w.unreadableNotice =
        " 箇所が読み取れませんでした (アクセス権)。管理者権限が必要な場所は、実際より小さく表示され"
        "ます。";
    w.unreadableOffersSettings = false;
    w.browserErrorHint = "管理者権限が必要なフォルダです。";
    w.purgeableLabel.clear();  // Linux volumes report no purgeable space
    // Used as df counts it: the reserved blocks are free, only not for the user.
    w.reservedLabel = "予約済み (管理者用)";
    w.accessTitle = "一部の場所は管理者権限がないと測定できません";
    w.accessText =
        "システムの場所の一部はこのユーザーでは読み取れず、サイズが実際より小さく表示されます。";
    w.accessOpenLabel.clear();  // no permission pane to open
    w.accessPlacesIntro = "読み取れない場所: ";
    w.accessExplainLabel = "詳しく";
    // Walking folders as the administrator would mean running the scanner
    // (and the window) with root's rights; the program does not, so it says
    // how to measure them instead.
    w.accessExplanation =
        "これらの場所は管理者 (root) だけが中を読み取れるため、Kelvara では中身のサイズを測定"
        "できません。安全のため、Kelvara は管理者権限でスキャンを行いません。\n\n"
        "サイズを確認するには、ターミナルで次のように実行してください:\n"
        "sudo du -sh ";
    w.protectedSkipped =
        " 項目は変更不可 (immutable) または追記のみ (append-only) の属性が付いているため"
        "スキップしました (属性を外さない限り、管理者権限でも削除できません)。";
    w.protectedSkippedLog = " 項目は変更不可属性のためスキップ";
    w.protectedEvenForAdmin =
        " 項目は変更不可 (immutable) または追記のみ (append-only) の属性が付いているため"
        "管理者権限でも削除できません。他の項目は削除しました。";
    w.quickLinesCaption =
        "キャッシュ、古いログ、ゴミ箱の中身などを選んでまとめて削除します。キャッシュは自動的に再"
        "生成されますが、ログとゴミ箱の中身は元に戻せません。";
    w.snapshotsExplanation =
        "スナップショットは、システムを以前の状態に戻すための復元ポイントです。削除したファイルの"
        "容量を保持し続けることがあり、不要になったものを削除すると容量が空きます (管理者パスワード"
        "が必要)。Timeshift の rsync スナップショットは、唯一のバックアップであることも少なくあり"
        "ません。";
    w.snapshotsConfirmMessage =
        "管理者パスワードの入力が求められます。削除したスナップショットの時点には、システムを戻せな"
        "くなります。Timeshift の rsync スナップショットは、唯一のバックアップであることも少なくあ"
        "りません。この操作は取り消せません。";
    w.runtimesExplanation =
        "Flatpak アプリが使うランタイムです。どのアプリにも使われていないものは削除して構いません "
        "(必要になればアプリのインストール時に再取得されます)。";
    w.runtimeRedownload = " を解放します。再度使う場合は再ダウンロードが必要です。";
    w.snapshotNoun = "スナップショット";
    w.snapshotsEmpty = "スナップショットはありません";
    w.snapshotsNoTool =
        "スナップショットを管理するツールがインストールされていません (Snapper または "
        "Timeshift に対応しています)";
    w.snapshotsNeedAdmin =
        "スナップショットの一覧を見るには管理者権限が必要です (Timeshift、または利用者に許可"
        "されていない Snapper の設定)";
    w.snapshotsListAsAdminLabel = "管理者権限で一覧を表示";
    w.runtimesEmpty =
        "Flatpak のランタイムが見つかりません (Flatpak がインストールされていない可能性)";
    w.removeUnavailableLabel = "未使用のランタイムを削除";
    w.removeUnavailableTitle = "使用されていない Flatpak ランタイムを削除しますか？";
    w.removeUnavailableMessage =
        "どのアプリにも使われていないランタイムと拡張機能を削除します (flatpak uninstall --unused)"
        "。アプリとその使うランタイムは残ります。システムのインストール先には管理者パスワードが必要"
        "です。";
    w.removeUnavailableBusy = "Flatpak を整理中…";
    w.removeUnavailableLog = "使用されていない Flatpak ランタイムを削除";
    w.removeUnavailableDone = "使用されていない Flatpak ランタイムを削除しました。";
    w.cliSnapshotsNote = "Snapper or Timeshift";
    w.cliRuntimesNote = "Flatpak";
    return p;
}

}  // namespace

const FlavourProfile& macosProfile() {
    static const FlavourProfile p = makeMacosProfile();
    return p;
}

const FlavourProfile& linuxProfile() {
    static const FlavourProfile p = makeLinuxProfile();
    return p;
}

}  // namespace kelvara::Catalog
