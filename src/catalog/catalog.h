// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in tables of cleanable categories, one per flavour: macOS's 35
// rows over the home folder and the parent of the per-user temporary folder,
// and Linux's rows over the XDG base folders and the system's own places.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::Catalog {

// The user's home folder, computed once (thread-safe) and then kept.
const std::string& home();

// The parent of the per-user temporary folder, without a trailing "/",
// computed once and then kept.
const std::string& tempBase();

// The parent folder of a temporary folder path as the platform gives it
// (with its trailing "/"): "/var/folders/x/T/" gives "/var/folders/x".
std::string tempBaseOf(const std::string& temporaryFolder);

// Whether a temporary folder's parent is the system's per-user folder
// (below /var/folders or /private/var/folders). all() builds the macOS table
// with an empty tempBase for any other one (a TMPDIR the user set to a
// folder of their own), so the "temp" row has no folders.
bool isSystemTempBase(const std::string& tempBase);

// The macOS table for the given base folders, in table order. Patterns are
// plain concatenations; nothing is checked on disk. An empty tempBase gives
// the "temp" row no patterns.
std::vector<CleanCategory> build(const std::string& home, const std::string& tempBase);

// The folders the Linux table starts from (no trailing "/").
struct LinuxBases {
    std::string home;
    std::string cache;   // $XDG_CACHE_HOME, else ~/.cache
    std::string data;    // $XDG_DATA_HOME, else ~/.local/share
    std::string config;  // $XDG_CONFIG_HOME, else ~/.config
    std::string state;   // $XDG_STATE_HOME, else ~/.local/state
    // $TMPDIR when it names a folder other than /tmp and /var/tmp and lies
    // outside the home folder; empty otherwise.
    std::string extraTemp;
    // The trash folders measured by the "trash" row.
    std::vector<std::string> trashes;
    // Tools' own locations when their variables hold absolute paths; empty
    // for their documented defaults.
    std::string cargoHome;   // $CARGO_HOME (default ~/.cargo)
    std::string rustupHome;  // $RUSTUP_HOME (default ~/.rustup)
    std::string goCache;     // $GOCACHE (default cache + "/go-build")
    std::string goModCache;  // $GOMODCACHE, else $GOPATH's first entry + "/pkg/mod"
    std::string androidSdk;  // $ANDROID_HOME (default ~/Android/Sdk)
    std::string gradleHome;  // $GRADLE_USER_HOME (default ~/.gradle)
};

// The bases of this machine, from the environment (computed on each call).
LinuxBases linuxBases();

// The Linux table for the given bases, in table order.
std::vector<CleanCategory> buildLinux(const LinuxBases& bases);

// The two tables for this machine's base folders, made afresh on every call
// (a flavour's services hand out its own).
std::vector<CleanCategory> macosTable();
std::vector<CleanCategory> linuxTable();

// What deleting a category of this risk means, in the words the category
// screen and the confirmation to empty a category both show.
const char* riskNote(Risk r);
// What the confirmation of emptying the Trash says in place of the risk note
// (its contents do not come back by themselves).
inline constexpr const char* kTrashEmptyingNote =
    "ゴミ箱を空にすると、中の項目が使っていた容量が空きます。空にした項目は元に戻せません。";
// What deleting a category's contents means: its own note, else its risk's.
std::string deletionNote(const CleanCategory& c);
// The note under a category's header and in the confirmation to empty it:
// deletionNote, except for the Trash, whose items are what the user threw
// away and never come back by themselves, whatever its risk says of
// deleting them.
std::string headerNote(const CleanCategory& c, bool isTrash);
// The quick clean's caption. While the Trash is among its rows it does not
// take only what regenerates, and says so.
const char* quickCleanCaption(bool takesTrash);

// Texts used by the command line's JSON and by tests.
const char* riskName(Risk r);          // "safe" / "caution" / "danger"
const char* kindName(CategoryKind k);  // "folders" / "snapshots" / "runtimes"

}  // namespace kelvara::Catalog
