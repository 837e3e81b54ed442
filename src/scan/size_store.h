// SPDX-License-Identifier: GPL-3.0-or-later
// The program's memory of measured folder sizes: folder path -> allocated
// size of its subtree. Shared by the GUI thread and every background walk;
// one lock, held for single operations only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvara {

class SizeStore {
  public:
    // One link of a file that has several (st_nlink >= 2), as a walk saw it.
    struct LinkedFile {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
        std::uint32_t nlink = 0;
        std::int64_t bytes = 0;
    };
    // What a walk learnt of hard links in one folder: the bytes of files with
    // several links that it counted in the folder's subtree (each once, where
    // it met it first) and the links lying directly in the folder.
    struct FolderLinks {
        std::string path;
        std::int64_t counted = 0;
        std::vector<LinkedFile> files;
    };

    SizeStore();
    ~SizeStore();
    SizeStore(const SizeStore&) = delete;
    SizeStore& operator=(const SizeStore&) = delete;

    // The stored size of exactly this path.
    std::optional<std::int64_t> get(const std::string& path) const;

    // Stores (or replaces) the size of a path; a pinned path keeps its size.
    void set(const std::string& path, std::int64_t bytes);

    // Stores many sizes under one hold of the lock (walkers batch their
    // finished folders); pinned paths keep theirs. `newest`, when given,
    // holds for each the newest modification time (seconds) the walk found
    // in its subtree.
    void setMany(const std::vector<std::pair<std::string, std::int64_t>>& sizes,
                 const std::vector<std::int64_t>& newest = {});

    // The newest modification time (seconds since the epoch) found below a
    // folder by the walk that measured it; nothing when no walk told. It
    // costs 8 bytes per stored folder and is gathered by the walk itself.
    std::optional<std::int64_t> newestChange(const std::string& path) const;

    // A category's root as its own walk measured it. A walk of an enclosing
    // folder neither forgets nor replaces it: it would store nothing for a
    // root that is a file, only the mount point's own blocks for a root on
    // another file system, and its own figure where a hard-linked file was
    // met first elsewhere. `detached`: the root lies on another file system
    // than its parent folder, whose size does not hold it, so changes below
    // the root stop there instead of reaching the folders above.
    // `request`: the walk's, as given to forgetForWalk. The root's counted
    // hard-linked bytes become its own walk's (each linked file below it
    // once), whatever an enclosing walk recorded for it meanwhile.
    void pin(const std::string& path, std::int64_t bytes, bool detached, std::uint64_t request = 0);

    // What a walk of path forgets before it starts: the path and everything
    // below it, except pinned paths strictly below (with their subtrees) and
    // roots whose own walks are running. `request` (non-zero, never
    // decreasing) tells when the walk was asked for: walks asked for
    // together share it. The path and the folders kept on the way down to
    // pinned roots are marked with it until their next walk (see adjust).
    void forgetForWalk(const std::string& path, std::uint64_t request = 0);

    // Forgets the path and everything below it, pins included (a key
    // "/a/bc" is not below "/a/b"); returns the size that was stored for the path itself. Takes
    // time proportional to the size of the removed subtree.
    std::optional<std::int64_t> removeSubtree(const std::string& path);

    // Adds delta to the stored size of every ancestor of path that has one
    // (never below 0), up to and including the first detached pin; the path
    // itself is untouched, absent ancestors are not created. A relative single-component path
    // changes nothing. `linkedBy` goes to the ancestors' counted hard-linked bytes likewise.
    // `measuredBefore`: a walk's request; the change stops below the first
    // ancestor marked with that request or a later one, whose walk was asked
    // for after the change and measures it itself.
    void adjust(const std::string& ancestorsOf, std::int64_t by, std::int64_t linkedBy = 0,
                std::uint64_t measuredBefore = UINT64_MAX);

    // Hard links: recorded by walks for the folders whose subtree holds a
    // file with several links, forgotten with the folders (removeSubtree).
    void setLinks(std::vector<FolderLinks>& folders);  // takes the lists
    // The counted hard-linked bytes of a folder's subtree (0 when none).
    std::int64_t linkedBytes(const std::string& path) const;
    // Every link recorded at or below path, appended to out.
    void collectLinks(const std::string& path, std::vector<LinkedFile>& out) const;

    // Number of stored folders, and the memory the store uses for them.
    std::size_t count() const;
    std::size_t memoryBytes() const;

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace kelvara
