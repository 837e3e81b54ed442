// SPDX-License-Identifier: GPL-3.0-or-later
// The plain value records every layer passes around: categories, their scan
// state, browser rows, log lines, volume capacities, runtimes, confirmations
// and command results. Identity, equality and hashing are fixed here because
// lists, selections and change detection rely on them.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara {

// A point in time: seconds since 1970-01-01 00:00 UTC.
using Date = double;

// The current time as a Date.
Date now();

// Combines one more hash into a running seed (boost-style mixing).
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A random 128-bit identifier, made when a record is created.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    std::string toString() const;
    bool operator==(const Uuid&) const = default;
};

// How dangerous it is to delete a category's contents; ordered by raw value.
enum class Risk : int { safe = 0, caution = 1, danger = 2 };

std::optional<Risk> riskFromRaw(int raw);
inline int rawValue(Risk r) {
    return static_cast<int>(r);
}

enum class CategoryKind { folders, snapshots, runtimes };

// Where a folder category's roots come from: its patterns, or a search below
// the folders its patterns name (the search runs off the GUI thread).
enum class RootDiscovery {
    patterns,
    // Build outputs of projects: folders tagged with a CACHEDIR.TAG file and
    // node_modules folders beside a package.json.
    projectBuilds,
    // What the tools' own files say (src/scan/root_discoveries.h): leftovers
    // of games installed in no Steam library, launcher runtimes no
    // configuration chooses, Steam's client caches while it is not running,
    // installers in the Downloads folder, folders of removed apps, old
    // kernels, caches of video projects not worked on lately.
    gameLeftovers,
    launcherRuntimes,
    steamCaches,
    downloads,
    removedApps,
    oldKernels,
    projectCaches,
};

// One cleanable category. Identity is the id alone.
struct CleanCategory {
    std::string id;
    std::string group;
    std::string name;
    std::string icon;
    std::string detail;
    Risk risk = Risk::safe;
    CategoryKind kind = CategoryKind::folders;
    std::vector<std::string> patterns;
    bool scanOnLaunch = false;
    bool quickClean = false;
    // Folders inside the roots that hold live state of running programs
    // (patterns like `patterns`): the category's total, listing and emptying
    // all leave them out, as they do nested disjoint rows' roots.
    std::vector<std::string> keep;
    // What emptying the whole category removes: every item, or only the
    // user's own items left untouched for a day (shared temporary folders,
    // where running programs keep sockets and private folders).
    enum class Emptying { everything, staleOwnItems };
    Emptying emptying = Emptying::everything;
    // Rows of a table in which no byte counts twice: where a root of another
    // disjoint row lies inside one of this row's roots, this row's total,
    // listing and emptying leave that root out.
    bool disjoint = false;
    RootDiscovery discovery = RootDiscovery::patterns;
    // Set when only the program that owns the folders may change them (a
    // container engine, a package manager, journald): the category is
    // measured and browsed, but nothing in it is deleted or emptied as
    // files. The text says so and names the command that frees the space.
    std::string engineOnly;
    // What deleting this row's contents means, where its risk's shared note
    // would say something untrue of it (logs and crash reports do not come
    // back, an engine's rows are not deleted as files); empty: the risk's.
    std::string note;

    bool operator==(const CleanCategory& other) const { return id == other.id; }
};

// What is known about one category after (or during) its scan.
struct CategoryState {
    enum class Status { idle, scanning, done, missing };

    Status status = Status::idle;
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t dirs = 0;
    std::int64_t unreadable = 0;
    // Set when a deletion changed `bytes` after the walk that counted `files`
    // and `dirs`: those counts describe what was there before, so they are
    // not shown until the next scan counts again.
    bool countsStale = false;
    // For a category whose emptying leaves items out (shared temporary
    // folders: only the user's own stale items go), what emptying it would
    // take as its walk found it; nullopt for the others, and once a deletion
    // changed `bytes`.
    std::optional<std::int64_t> emptyingBytes;
    // No root could be read (a folder only root may open): `bytes` holds
    // only the roots' own blocks, so the size is shown as unknown.
    bool sizeUnknown = false;
    std::vector<std::string> roots;
    std::optional<Date> lastScan;
    // Places inside the roots that the category leaves out: the roots of
    // nested disjoint rows and the category's own keep list, as found by the
    // scan. Their bytes are subtracted from the total and from the rows that
    // hold them; they are never listed nor emptied with this category.
    std::vector<std::string> excluded;
    // Bytes the roots hold in files that also have links outside them (a
    // pnpm store linked into projects, an old snap revision linked from
    // snapd's download cache): `bytes` leaves them out, as deleting the
    // category would not free them; shown beside it so the row still says
    // what it holds.
    std::int64_t sharedBytes = 0;
    // For an engine's row, what the engine's own clean-up command would free
    // (the unused Flatpak runtimes, the disabled snap revisions) as Kelvara
    // counts it, shared files counted only when every link goes; nullopt
    // for the other rows and when the tool could not tell.
    std::optional<std::int64_t> commandFrees;

    bool operator==(const CategoryState&) const = default;
};

// One row of the folder browser. Identified by path; equality compares every
// field, so a row whose size arrived is a different value.
struct Entry {
    std::string path;
    std::string name;
    bool isDir = false;
    bool isSymlink = false;
    bool isPackage = false;
    std::optional<std::int64_t> size;
    std::optional<Date> modified;
    // The newest change at or below it (a folder's from the walk that
    // measured it): when it was last used.
    std::optional<Date> lastUsed;
    // For an item in a trash: the folder it was trashed from, and the top
    // folder of its volume when that trash is not the home's; empty otherwise.
    std::string trashedFrom;
    std::string trashedVolume;

    const std::string& id() const { return path; }
    bool operator==(const Entry&) const = default;
};

// One line of the activity log; identity is its id.
struct LogEntry {
    Uuid id;
    Date date = 0;
    std::string message;
    bool isError = false;

    bool operator==(const LogEntry& other) const { return id == other.id; }
};

// Capacities of the start-up volume, in bytes.
struct DiskInfo {
    std::int64_t total = 0;
    std::int64_t available = 0;
    std::int64_t availableForImportant = 0;
    // Free space only the administrator may use (ext4 reserves 5 % by
    // default): neither used nor available to the user.
    std::int64_t reserved = 0;

    // The capacities of the volume mounted at `volume`; nothing when they
    // cannot be read.
    static std::optional<DiskInfo> current(const std::string& volume = "/");

    bool operator==(const DiskInfo&) const = default;
};

// One installed simulator runtime.
struct SimRuntime {
    std::string id;
    std::string name;
    std::string version;
    std::string build;
    std::string platform;
    std::int64_t sizeBytes = 0;
    std::string state;
    bool deletable = true;
    std::optional<std::string> lastUsed;
    // Applications that run on it (Flatpak), sorted; empty when none or unknown.
    std::vector<std::string> usedBy;

    bool operator==(const SimRuntime&) const = default;
};

// A confirmation waiting for the user. Identity is the id; no equality.
struct PendingAction {
    Uuid id = Uuid::random();
    std::string title;
    std::string message;
    std::string destructiveLabel;
    std::function<void()> perform;
    // Whether the main button destroys something (it is then shown in red);
    // putting items back from the Trash does not.
    bool destructive = true;
    // A second way to go on beside the main one, "キャンセル" still the third
    // (empty label: none).
    std::string alternativeLabel = {};
    std::function<void()> alternative = {};
};

// How an external command ended, as its callers decide what to show: it ran
// and exited 0; the user stopped it or dismissed the password prompt; the
// administrator prompt could not grant rights; the program could not be
// started at all; or it ran and failed (its status says how).
enum class RunOutcome { done, cancelled, notAuthorised, unavailable, failed };

// The outcome of one external command. status is -1 when the program could
// not be started (err then holds the reason).
struct ShellResult {
    std::int32_t status = 0;
    std::string out;
    std::string err;
    // The signal that ended the program (status is then 128 + it), 0 when it
    // exited by itself: a program that exits 137 was not necessarily killed.
    std::int32_t signal = 0;
    // Set by the runner when the status alone does not tell what happened
    // (a dismissed prompt, a stop, a time limit); else outcome() reads the
    // status.
    std::optional<RunOutcome> marked;
    // The command ran past its time limit and was ended.
    bool timedOut = false;

    RunOutcome outcome() const {
        if (marked) return *marked;
        if (status == 0) return RunOutcome::done;
        return status < 0 ? RunOutcome::unavailable : RunOutcome::failed;
    }

    bool operator==(const ShellResult&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::Uuid> {
    std::size_t operator()(const kelvara::Uuid& u) const noexcept;
};
template <>
struct std::hash<kelvara::CleanCategory> {
    std::size_t operator()(const kelvara::CleanCategory& c) const noexcept {
        return std::hash<std::string>{}(c.id);
    }
};
template <>
struct std::hash<kelvara::Entry> {
    std::size_t operator()(const kelvara::Entry& e) const noexcept;
};
template <>
struct std::hash<kelvara::SimRuntime> {
    std::size_t operator()(const kelvara::SimRuntime& r) const noexcept;
};
template <>
struct std::hash<kelvara::LogEntry> {
    std::size_t operator()(const kelvara::LogEntry& l) const noexcept {
        return std::hash<kelvara::Uuid>{}(l.id);
    }
};
