// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/protected_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/paths.h"

namespace kelvara::ProtectedPlaces {

namespace {

FileId idOf(const struct stat& st) {
    return FileId{st.st_dev, st.st_ino};
}

// Opens a canonical absolute path from "/" without following any link,
// recording each folder's identity on the way.
std::optional<Resolved> walkCanonical(const std::string& real) {
    if (real.empty() || real[0] != '/') return std::nullopt;
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Resolved out;
    out.path = real;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    out.chain.push_back(idOf(st));
    for (std::string_view part : PathText::components(real)) {
        const std::string name(part);
        if (name == "." || name == "..") {
            ::close(fd);
            return std::nullopt;
        }
        int next = ::openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) return std::nullopt;
        fd = next;
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return std::nullopt;
        }
        // A link met on a real path means the path changed meanwhile.
        if (S_ISLNK(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        out.chain.push_back(idOf(st));
    }
    ::close(fd);
    out.id = out.chain.back();
    return out;
}

std::string expandHome(std::string value, const std::string& home) {
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::rootFolder:
            return "the root folder";
        case Kind::home:
            return "the home folder";
        case Kind::aboveHome:
            return "the folder holding the home folder";
        case Kind::userFolder:
            return "the user folder";
        case Kind::keyFolder:
            return "the key and settings folder";
        case Kind::systemFolder:
            return "the system folder";
        case Kind::mountPoint:
            return "the mount point";
        case Kind::engineFolder:
            return "the engine's folder";
    }
    return {};
}

std::string kindLabel(Kind kind) {
    switch (kind) {
        case Kind::rootFolder:
            return "ルートフォルダ";
        case Kind::home:
            return "ホームフォルダ";
        case Kind::aboveHome:
            return "ホームフォルダを含むフォルダ";
        case Kind::userFolder:
            return "ユーザーフォルダ";
        case Kind::keyFolder:
            return "鍵と設定のフォルダ";
        case Kind::systemFolder:
            return "システムのフォルダ";
        case Kind::mountPoint:
            return "マウントポイント";
        case Kind::engineFolder:
            return "専用ツールだけが変更できるフォルダ";
    }
    return {};
}

}  // namespace

std::optional<Resolved> resolve(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    const std::string realPath(real);
    std::free(real);
    auto out = walkCanonical(realPath);
    if (!out) return std::nullopt;
    // The path as given must still name that file.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !(idOf(st) == out->id)) return std::nullopt;
    return out;
}

std::optional<Resolved> resolveCanonical(const std::string& path) {
    return walkCanonical(path);
}

std::optional<Resolved> ItemResolver::item(const std::string& given) {
    const std::string path(PathText::trimTrailingSlashes(given));
    if (path.empty() || path[0] != '/') return std::nullopt;
    if (path == "/") return resolve(path);
    const std::string folder(PathText::parentFolder(path));
    const std::string name(PathText::lastComponent(path));
    if (name == "." || name == "..") return resolve(path);
    if (!haveLast_ || folder != lastFolder_) {
        lastFolder_ = folder;
        lastResolved_ = resolve(folder);
        haveLast_ = true;
    }
    if (!lastResolved_) return std::nullopt;
    int fd = ::open(lastResolved_->path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool ok = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat folderSt {};
    const bool same = ::fstat(fd, &folderSt) == 0 && idOf(folderSt) == lastResolved_->id;
    ::close(fd);
    if (!ok || !same) return std::nullopt;
    Resolved out = *lastResolved_;
    out.path = PathText::join(out.path, name);
    out.id = idOf(st);
    out.chain.push_back(out.id);
    return out;
}

std::vector<std::string> parseUserDirs(const std::string& text, const std::string& home) {
    std::vector<std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(start, eq - start);
        if (key.rfind("XDG_", 0) != 0 || key.size() < 8 || key.substr(key.size() - 4) != "_DIR")
            continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The file's only escape is a backslash before the character it keeps.
        std::string plain;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            plain += value[i];
        }
        plain = expandHome(plain, home);
        if (plain.empty() || plain[0] != '/') continue;
        if (PathText::trimTrailingSlashes(plain) == PathText::trimTrailingSlashes(home)) continue;
        out.push_back(plain);
    }
    return out;
}

void Table::add(Kind kind, const std::string& path, const std::string& why) {
    if (auto r = resolve(path)) add(kind, *r, why);
}

void Table::add(Kind kind, const Resolved& r, const std::string& why) {
    for (const auto& p : places_)
        if (p.id == r.id && p.kind == kind) return;
    Place place;
    place.kind = kind;
    place.path = r.path;
    place.id = r.id;
    place.above.assign(r.chain.begin(), r.chain.end() - 1);
    place.why = why;
    places_.push_back(std::move(place));
}

Table Table::build(const Sources& s) {
    Table t;
    t.add(Kind::rootFolder, std::string("/"));
    if (!s.home.empty() && s.home[0] == '/') {
        t.add(Kind::home, s.home);
        // The folders above the home as spelled (a linked home's own) and
        // above the real home.
        std::vector<std::string> homes{std::string(PathText::trimTrailingSlashes(s.home))};
        if (auto real = resolve(s.home)) homes.push_back(real->path);
        for (const auto& h : homes)
            for (std::string up(PathText::parentFolder(h)); !up.empty() && up != "/";
                 up = std::string(PathText::parentFolder(up)))
                t.add(Kind::aboveHome, up);
        const std::string config = !s.configFolder.empty()
                                       ? s.configFolder
                                       : Platform::xdgFolder(Platform::XdgBase::config, s.home);
        for (const auto& folder : parseUserDirs(readFile(config + "/user-dirs.dirs"), s.home))
            t.add(Kind::userFolder, folder);
        // xdg-user-dirs' own names, for a home whose file is missing.
        for (const char* name : {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public",
                                 "Templates", "Videos"})
            t.add(Kind::userFolder, PathText::join(s.home, name));
        for (const char* name : {".ssh", ".gnupg", ".pki", ".password-store", ".config"})
            t.add(Kind::keyFolder, PathText::join(s.home, name));
        t.add(Kind::keyFolder, config);
    }
    for (const char* folder : {"/usr", "/etc", "/var", "/boot", "/opt", "/srv", "/bin", "/sbin",
                               "/lib", "/lib64", "/root", "/dev", "/proc", "/sys", "/run"})
        t.add(Kind::systemFolder, std::string(folder));
    std::vector<std::string> mounts;
    if (s.mountPoints) {
        mounts = *s.mountPoints;
    } else {
        for (const auto& m : Platform::readMountTable()) mounts.push_back(m.path);
    }
    for (const auto& m : mounts)
        if (auto r = resolveCanonical(m)) t.add(Kind::mountPoint, *r);
    for (const auto& e : s.engines) t.add(Kind::engineFolder, e.path, e.why);
    return t;
}

std::optional<Conflict> Table::conflict(const std::string& root, const IdSet& spared) const {
    const auto r = resolve(root);
    if (!r) return std::nullopt;
    return conflict(*r, spared);
}

std::optional<Conflict> Table::conflict(const Resolved& root, const IdSet& spared) const {
    // Being a place is named before holding one: "/" is the root folder
    // before it is the folder holding the home.
    for (const auto& p : places_)
        if (p.id == root.id && p.kind != Kind::mountPoint) return Conflict{p, Relation::is};
    for (const auto& p : places_) {
        if (p.kind == Kind::mountPoint || spared.count(p.id)) continue;
        bool below = false;  // below the root: the folders after it in `above`
        bool isSpared = false;
        for (const auto& a : p.above) {
            if (a == root.id)
                below = true;
            else if (below && spared.count(a))
                isSpared = true;
        }
        if (below && !isSpared) return Conflict{p, Relation::holds};
    }
    for (const auto& p : places_) {
        if (p.kind != Kind::engineFolder) continue;
        for (std::size_t i = 0; i + 1 < root.chain.size(); ++i)
            if (root.chain[i] == p.id) return Conflict{p, Relation::inside};
    }
    return std::nullopt;
}

IdSet Table::placeIds() const {
    IdSet out;
    for (const auto& p : places_) out.insert(p.id);
    return out;
}

IdSet Table::placeAndHolderIds() const {
    IdSet out;
    for (const auto& p : places_) {
        if (p.kind == Kind::mountPoint) continue;
        out.insert(p.id);
        out.insert(p.above.begin(), p.above.end());
    }
    return out;
}

std::string describe(const Place& place) {
    std::string text = kindName(place.kind) + " \"" + place.path + "\"";
    if (!place.why.empty()) text += " (" + place.why + ")";
    return text;
}

std::string label(const Place& place) {
    return kindLabel(place.kind) + " " + place.path;
}

}  // namespace kelvara::ProtectedPlaces
