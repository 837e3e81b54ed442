// SPDX-License-Identifier: GPL-3.0-or-later
// The places no bulk removal may empty or take with it, and the one way a
// path is turned into the file it names. Rules about places compare files
// (device and inode), never spellings: "/tmp/..", "//", "$HOME/.", a
// trailing "/" and links anywhere in a path all name the file they reach.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kelvara::ProtectedPlaces {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.ino) ^
                                               (static_cast<unsigned long long>(id.dev) << 40));
    }
};

using IdSet = std::unordered_set<FileId, FileIdHash>;

// The file a path names: its links followed once (realpath), then that real
// path opened from "/" one component at a time without following any link,
// and the file reached checked to be the one the path names. `chain` holds
// the identity of "/" first, then of each folder down to the file itself
// (its last element is `id`).
struct Resolved {
    std::string path;  // the real path
    FileId id;
    std::vector<FileId> chain;
};

// nullopt when the path does not name an existing file, is relative, or
// changed while it was looked at.
std::optional<Resolved> resolve(const std::string& path);

// A mount point from the mount table, without triggering an automount: the
// path is taken as canonical and only opened without following links.
std::optional<Resolved> resolveCanonical(const std::string& path);

// An item to delete is never followed: its folder is resolved (once per
// folder, for many items of the same one) and the item itself is looked at
// as it is, a link being the link.
class ItemResolver {
  public:
    std::optional<Resolved> item(const std::string& path);

  private:
    std::string lastFolder_;
    std::optional<Resolved> lastResolved_;
    bool haveLast_ = false;
};

enum class Kind {
    rootFolder,    // "/"
    home,          // the home folder
    aboveHome,     // a folder holding the home folder
    userFolder,    // an XDG user folder (Documents, Downloads, ...)
    keyFolder,     // the home's folders of keys and settings (.ssh, .gnupg, .config ...)
    systemFolder,  // /usr, /etc, /var, ...
    mountPoint,    // where a volume is mounted
    engineFolder,  // a folder only its engine may change (Docker, Flatpak, journald, ...)
};

struct Place {
    Kind kind;
    std::string path;  // as the table names it (the real path for resolved ones)
    FileId id;
    std::vector<FileId> above;  // the folders holding it, "/" first
    std::string why;            // engine folders: the text naming the engine's own command
};

// Where a bulk removal's root stands against a place.
enum class Relation {
    is,      // the root is that place
    holds,   // the place lies inside the root
    inside,  // the root lies inside the place (engine folders only)
};

struct Conflict {
    Place place;
    Relation relation;
};

struct EngineFolder {
    std::string path;
    std::string why;
};

// Where the table's places come from.
struct Sources {
    std::string home;
    // The XDG configuration folder (user-dirs.dirs lives there); empty for
    // $XDG_CONFIG_HOME, else home/.config.
    std::string configFolder;
    // The mount points (from the mount table); nullopt reads this process's.
    std::optional<std::vector<std::string>> mountPoints;
    std::vector<EngineFolder> engines;
};

// The user folders named by a user-dirs.dirs text (as xdg-user-dirs writes
// it: XDG_NAME_DIR="$HOME/rest" or an absolute path), "$HOME" replaced by
// the home; the home itself (a folder "disabled" by pointing it at the home)
// is left out.
std::vector<std::string> parseUserDirs(const std::string& text, const std::string& home);

class Table {
  public:
    Table() = default;
    static Table build(const Sources& sources);

    // Adds a place when its path names an existing file.
    void add(Kind kind, const std::string& path, const std::string& why = {});
    void add(Kind kind, const Resolved& resolved, const std::string& why = {});

    const std::vector<Place>& places() const { return places_; }

    // The place a bulk removal rooted at `root` would empty or take with it:
    // the root is a place, holds one, or lies inside an engine's folder. A
    // mount point refuses no root: removal never enters nor removes one
    // (it is kept wherever met, however it came there), so a root that is
    // one (a tmpfs /tmp) or holds one (an AppImage's mount in /tmp) loses
    // only what lies on its own volume. A root that names no file
    // conflicts with nothing.
    // Places that lie within `spared` (folders the removal leaves out, such
    // as a nested row's root or a keep list's folder) are not held.
    std::optional<Conflict> conflict(const std::string& root, const IdSet& spared = {}) const;
    std::optional<Conflict> conflict(const Resolved& root, const IdSet& spared = {}) const;

    // The identities of the places themselves: removal keeps them wherever
    // it meets them.
    IdSet placeIds() const;
    // The places and every folder holding one, mount points aside (see
    // conflict()): an item that is one of these is never removed (nor moved
    // to the Trash) as a whole.
    IdSet placeAndHolderIds() const;

  private:
    std::vector<Place> places_;
};

// What the table names the place for the command line ("the home folder
// \"/home/u\"", "Docker's folder ...").
std::string describe(const Place& place);
// The same in Japanese for the window.
std::string label(const Place& place);

}  // namespace kelvara::ProtectedPlaces
