// SPDX-License-Identifier: GPL-3.0-or-later
// Rows of the folder browser, read with plain system calls so that names
// that are not valid UTF-8 come through unchanged.
#include "scan/entry_lister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>

#include "platform/path_text.h"
#include "scan/dir_names.h"
#include "scan/long_path.h"

namespace kelvara::EntryLister {

namespace {

// The part after the last ".", if the name has a stem before it.
std::string_view extensionOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

Entry fromStatus(const std::string& path, std::string name, const struct stat* st,
                 const SizeStore& store) {
    Entry e;
    e.path = path;
    e.name = std::move(name);
    if (!st) {
        e.size = 0;
        return e;
    }
    e.isSymlink = S_ISLNK(st->st_mode);
    e.isDir = S_ISDIR(st->st_mode);
    if (e.isDir)
        e.size = store.get(path);
    else
        e.size = static_cast<std::int64_t>(st->st_blocks) * 512;
    e.modified = static_cast<Date>(st->st_mtim.tv_sec);
    e.lastUsed = e.modified;
    if (e.isDir)
        if (const auto newest = store.newestChange(path))
            e.lastUsed = std::max(*e.lastUsed, static_cast<Date>(*newest));
    e.isPackage = e.isDir && isPackageExtension(extensionOf(e.name));
    return e;
}

}  // namespace

bool isPackageExtension(std::string_view extension) {
    static const std::array<std::string_view, 15> kPackages = {
        "app",       "bundle",      "framework",  "xcarchive", "photoslibrary",
        "xcodeproj", "xcworkspace", "playground", "appex",     "kext",
        "prefpane",  "qlgenerator", "plugin",     "docset",    "xcassets"};
    if (extension.empty() || extension.size() > 16) return false;
    std::string lower(extension);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view p : kPackages)
        if (p == lower) return true;
    return false;
}

Entry entry(const std::string& path, const SizeStore& store) {
    struct stat st {};
    bool ok = LongPath::stat(path, &st, false) == 0;
    return fromStatus(path, std::string(PathText::lastComponent(path)), ok ? &st : nullptr, store);
}

std::optional<std::vector<Entry>> list(const std::string& dir, const SizeStore& store) {
    int fd = LongPath::open(dir, O_RDONLY | O_DIRECTORY | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    auto names = DirNames::read(fd);
    if (!names) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<Entry> rows;
    rows.reserve(names->size());
    for (std::string& name : *names) {
        std::string path = PathText::join(dir, name);
        // Relative to the open folder: the same as lstat of the full path,
        // without resolving the folder again for every child.
        struct stat st {};
        bool ok = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        rows.push_back(fromStatus(path, std::move(name), ok ? &st : nullptr, store));
    }
    ::close(fd);
    return rows;
}

}  // namespace kelvara::EntryLister
