// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between the macOS and the Linux flavour above the platform
// layer, answered in one place: which categories play the special parts (the
// Trash, snapshots, runtimes, exploration), the sidebar's groups, the
// overview's tool rows and every text that names the platform. The model and
// the screens ask the flavour's services for it (FlavourServices::profile);
// they never test the flavour themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace kelvara {

// One button of the overview's tools card.
struct ToolButton {
    enum class Action {
        select,             // select the category `categoryId`
        removeUnavailable,  // the runtimes tool's clean-up (confirmDeleteUnavailableSims)
    };
    std::string label;
    std::string objectName;
    Action action = Action::select;
    std::string categoryId;
};

// One row of the overview's tools card.
struct ToolRow {
    std::string title;
    std::string subtitle;
    std::vector<ToolButton> buttons;
};

// Texts that name the platform, its file manager, its permissions or its
// folders. Everything else is the same in both flavours.
struct PlatformWords {
    std::string revealLabel;        // the toolbar action and the context menu item
    std::string revealFailed;       // the notice's first line when no file manager answered
    std::string missingHere;        // a category none of whose folders exist
    std::string unreadableNotice;   // follows the count of unreadable places
    bool unreadableOffersSettings;  // the notice's "設定を開く" button
    std::string browserErrorHint;   // under a folder that cannot be listed
    std::string purgeableLabel;     // the disk card's purgeable figure; empty: left out
    // The disk card's figure for the administrator's reserved space; empty:
    // left out, and "used" is all that is not available.
    std::string reservedLabel;
    // The access banner of the overview.
    std::string accessTitle;
    std::string accessText;
    std::string accessOpenLabel;  // empty: no button that opens settings
    // Where the banner names places (accessProbePlaces): before the list,
    // and what its button explains.
    std::string accessPlacesIntro;
    std::string accessExplainLabel;
    std::string accessExplanation;
    // Deletion results for items the system protects (EPERM not caused by a
    // sticky folder), after their count.
    std::string protectedSkipped;
    std::string protectedSkippedLog;
    std::string protectedEvenForAdmin;
    // The quick clean's caption where its card lists lines of places (some
    // of which, logs and the Trash, do not come back); empty: the shared
    // caption of a card of categories.
    std::string quickLinesCaption;
    // The snapshot and runtime screens and flows.
    std::string snapshotsExplanation;
    std::string snapshotsConfirmMessage;
    std::string runtimesExplanation;
    std::string runtimeRedownload;  // follows the freed size in the confirmation
    // Menus and their items carry access keys ("ファイル(F)", Alt+F), as
    // desktop applications there do.
    bool menuAccessKeys = false;
    // The File menu holds "フォルダを追加" with a shortcut, as the toolbar
    // button is not reachable from the keyboard's menus otherwise.
    bool addFolderInMenu = false;
    std::string snapshotNoun;  // before the count: "ローカルスナップショット 3 件を削除"
    std::string snapshotsEmpty;  // the tool answered with no snapshots
    // No snapshot tool is installed (on macOS the same as snapshotsEmpty).
    std::string snapshotsNoTool;
    // The tool refused this user: what the screen says, and its button
    // that lists again with administrator rights.
    std::string snapshotsNeedAdmin;
    std::string snapshotsListAsAdminLabel;
    std::string runtimesEmpty;
    // The runtimes tool's clean-up: its button, confirmation, progress and results.
    std::string removeUnavailableLabel;
    std::string removeUnavailableTitle;
    std::string removeUnavailableMessage;
    std::string removeUnavailableBusy;
    std::string removeUnavailableLog;
    std::string removeUnavailableDone;
    // What `kelvara-cli help` says the snapshots and runtimes commands list
    // (in English, as the rest of the help), in parentheses after their usage.
    std::string cliSnapshotsNote;
    std::string cliRuntimesNote;
};

struct FlavourProfile {
    // The sidebar's group headings, in order.
    std::vector<std::string> groups;
    // Custom folders join this group; its built-in rows are the exploration
    // rows (measured only on request, never ranked among the biggest).
    std::string explorationGroup;
    std::string trashId;      // the Trash; rescanned after every move to it
    std::string snapshotsId;  // the snapshot screen's category
    std::string runtimesId;   // the runtime screen's category
    // Rescanned after the runtimes tool's clean-up; empty: none.
    std::string afterRuntimeCleanupId;
    // Whether the runtime list is loaded again after that clean-up (it
    // removes runtimes themselves on Linux, only devices on macOS).
    bool reloadRuntimesAfterCleanup = false;
    std::vector<ToolRow> tools;  // the overview's tools card
    // The folder browser shows each row's last use and marks stale rows.
    bool showsLastUse = false;
    // System places whose sizes the access probe checks this user can read
    // (empty: the probe of the permission instead, as on macOS).
    std::vector<std::string> accessProbePlaces;
    PlatformWords words;

    bool isTrash(std::string_view id) const { return !trashId.empty() && id == trashId; }
    bool isExploration(const CleanCategory& c) const { return c.group == explorationGroup; }
};

namespace Catalog {

// The profiles of the two flavours.
const FlavourProfile& macosProfile();
const FlavourProfile& linuxProfile();

// Custom folders: ids made of this prefix and the folder's path.
inline constexpr std::string_view kCustomPrefix = "custom:";
inline bool isCustomId(std::string_view id) {
    return id.substr(0, kCustomPrefix.size()) == kCustomPrefix;
}
inline std::string customId(const std::string& path) {
    return std::string(kCustomPrefix) + path;
}

}  // namespace Catalog
}  // namespace kelvara
