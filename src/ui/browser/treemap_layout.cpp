// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/treemap_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace kelvara::Treemap {

double Rect::aspect() const {
    if (empty()) return 0;
    return w > h ? w / h : h / w;
}

PixelRect pixels(const Rect& r) {
    PixelRect p;
    p.left = static_cast<int>(std::lround(r.x));
    p.top = static_cast<int>(std::lround(r.y));
    p.right = static_cast<int>(std::lround(r.x + r.w));
    p.bottom = static_cast<int>(std::lround(r.y + r.h));
    return p;
}

namespace {

// The worst aspect ratio of a row of `count` items summing to `sum` (areas),
// smallest `lo`, largest `hi`, laid along a side of length `side`.
double worstOf(double sum, double lo, double hi, double side) {
    const double s2 = sum * sum, side2 = side * side;
    return std::max(side2 * hi / s2, s2 / (side2 * lo));
}

}  // namespace

std::vector<Rect> squarify(const std::vector<std::int64_t>& sizes, const Rect& area,
                           const Rows* follow, Rows* made) {
    const std::size_t n = sizes.size();
    std::vector<Rect> out(n, Rect{area.x, area.y, 0, 0});
    if (made) *made = Rows{};
    double total = 0;
    std::size_t lastSized = 0;
    bool anySized = false;
    for (std::size_t i = 0; i < n; ++i)
        if (sizes[i] > 0) {
            total += static_cast<double>(sizes[i]);
            lastSized = i;
            anySized = true;
        }
    if (!anySized || area.empty()) return out;
    const double scale = area.area() / total;

    Rect rest = area;
    double restTotal = total;  // what the remaining rectangle still holds, in size units
    std::size_t i = 0, k = 0;
    while (i <= lastSized) {
        std::size_t j;
        bool column;
        while (follow && k < follow->ends.size() && static_cast<std::size_t>(follow->ends[k]) <= i)
            ++k;
        if (follow && k < follow->ends.size() && static_cast<std::size_t>(follow->ends[k]) <= n) {
            j = static_cast<std::size_t>(follow->ends[k]);
            column = follow->columns[k];
            ++k;
        } else {
            follow = nullptr;  // from here on, afresh
            // The row runs along the shorter side of what is left; zeros
            // before its first item belong to it.
            column = rest.w >= rest.h;
            const double side = column ? rest.h : rest.w;
            double sum = 0, lo = 0, hi = 0, worst = 0;
            j = i;
            while (j < n) {
                if (sizes[j] <= 0) {
                    ++j;
                    continue;
                }
                const double a = static_cast<double>(sizes[j]) * scale;
                const double nlo = sum > 0 ? std::min(lo, a) : a;
                const double nhi = sum > 0 ? std::max(hi, a) : a;
                const double nworst = worstOf(sum + a, nlo, nhi, side);
                if (sum > 0 && nworst > worst) break;
                sum += a;
                lo = nlo;
                hi = nhi;
                worst = nworst;
                ++j;
            }
            // Zeros after the last sized item belong to no row.
            if (j > lastSized) j = lastSized + 1;
        }
        double rowUnits = 0;
        std::size_t lastInRow = i;
        for (std::size_t m = i; m < j; ++m)
            if (sizes[m] > 0) {
                rowUnits += static_cast<double>(sizes[m]);
                lastInRow = m;
            }
        const double dim = column ? rest.w : rest.h;
        // The last row takes exactly what is left, so rounding never leaves
        // a sliver uncovered.
        const double thick =
            j > lastSized ? dim : (restTotal > 0 ? dim * (rowUnits / restTotal) : 0);
        double at = column ? rest.y : rest.x;
        const double end = column ? rest.y + rest.h : rest.x + rest.w;
        const double side = end - at;
        for (std::size_t m = i; m < j; ++m) {
            if (sizes[m] <= 0 || rowUnits <= 0) {
                out[m] = column ? Rect{rest.x, at, 0, 0} : Rect{at, rest.y, 0, 0};
                continue;
            }
            // The last sized item of the row ends exactly at the row's end.
            const double len =
                m == lastInRow ? end - at : side * (static_cast<double>(sizes[m]) / rowUnits);
            out[m] = column ? Rect{rest.x, at, thick, len} : Rect{at, rest.y, len, thick};
            at += len;
        }
        if (column) {
            rest.x += thick;
            rest.w = std::max(0.0, rest.w - thick);
        } else {
            rest.y += thick;
            rest.h = std::max(0.0, rest.h - thick);
        }
        restTotal -= rowUnits;
        if (made) {
            made->ends.push_back(static_cast<int>(j));
            made->columns.push_back(column);
        }
        i = j;
    }
    for (std::size_t m = lastSized + 1; m < n; ++m) out[m] = Rect{rest.x, rest.y, 0, 0};
    return out;
}

Rows carryRows(const std::vector<std::size_t>& oldKeys, const Rows& oldRows,
               const std::vector<std::size_t>& newKeys) {
    Rows out;
    std::size_t o = 0, r = 0;
    int currentRow = -1;
    for (std::size_t m = 0; m < newKeys.size(); ++m) {
        while (o < oldKeys.size() && oldKeys[o] != newKeys[m]) ++o;  // gone since
        if (o >= oldKeys.size()) break;                              // new here
        while (r < oldRows.ends.size() && static_cast<std::size_t>(oldRows.ends[r]) <= o) ++r;
        if (r >= oldRows.ends.size()) break;  // held no row before
        if (static_cast<int>(r) != currentRow) {
            out.ends.push_back(static_cast<int>(m) + 1);
            out.columns.push_back(oldRows.columns[r]);
            currentRow = static_cast<int>(r);
        } else {
            out.ends.back() = static_cast<int>(m) + 1;
        }
        ++o;
    }
    return out;
}

std::vector<Rect> sliceAndDice(const std::vector<std::int64_t>& sizes, const Rect& area) {
    std::vector<Rect> out(sizes.size(), Rect{area.x, area.y, 0, 0});
    double total = 0;
    for (std::int64_t s : sizes)
        if (s > 0) total += static_cast<double>(s);
    if (total <= 0 || area.empty()) return out;
    const bool across = area.w >= area.h;  // strips side by side along the width
    double at = across ? area.x : area.y;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] <= 0) continue;
        const double f = static_cast<double>(sizes[i]) / total;
        if (across) {
            out[i] = Rect{at, area.y, area.w * f, area.h};
            at += area.w * f;
        } else {
            out[i] = Rect{area.x, at, area.w, area.h * f};
            at += area.h * f;
        }
    }
    return out;
}

Family familyOf(std::string_view name) {
    // Keyed by the literals themselves, looked up without an allocation:
    // the map draws this for every file on every layout.
    static const std::unordered_map<std::string_view, Family> table = [] {
        std::unordered_map<std::string_view, Family> t;
        auto add = [&t](Family f, std::initializer_list<const char*> exts) {
            for (const char* e : exts) t.emplace(e, f);
        };
        add(Family::archive, {"zip", "tar", "gz",   "tgz",  "bz2", "tbz",  "xz",    "txz",   "7z",
                              "rar", "zst", "lz",   "lzma", "lz4", "cab",  "jar",   "war",   "ear",
                              "deb", "rpm", "apk",  "aab",  "whl", "egg",  "crate", "nupkg", "gem",
                              "xip", "pkg", "cpio", "ar",   "sit", "sitx", "tbz2"});
        add(Family::diskImage, {"dmg",      "iso", "img",  "vmdk",        "qcow2",        "qcow",
                                "vdi",      "vhd", "vhdx", "sparseimage", "sparsebundle", "toast",
                                "ipsw",     "cdr", "udif", "wim",         "squashfs",     "snap",
                                "appimage", "raw", "bin",  "hdd",         "simruntime"});
        add(Family::video, {"mp4", "mov", "m4v", "mkv", "avi", "webm", "wmv", "flv", "mpg", "mpeg",
                            "3gp", "mts", "m2ts", "vob", "ogv", "hevc", "prores"});
        add(Family::audio, {"mp3", "m4a", "aac", "wav", "flac", "ogg", "oga", "opus", "aiff", "aif",
                            "wma", "caf", "mid", "midi", "alac", "m4b", "m4p"});
        add(Family::image,
            {"jpg",  "jpeg", "png", "gif", "heic", "heif", "webp", "tiff", "tif", "bmp",
             "svg",  "psd",  "cr2", "cr3", "nef",  "arw",  "dng",  "orf",  "ico", "icns",
             "avif", "jxl",  "xcf", "ai",  "eps",  "exr",  "hdr",  "kra"});
        add(Family::code,
            {"c",    "h",     "cc",     "cpp", "cxx",  "hpp",         "hh",       "m",
             "mm",   "swift", "rs",     "go",  "py",   "pyc",         "pyo",      "js",
             "mjs",  "cjs",   "ts",     "tsx", "jsx",  "java",        "class",    "kt",
             "kts",  "scala", "rb",     "php", "cs",   "fs",          "sh",       "pl",
             "lua",  "dart",  "o",      "a",   "so",   "dylib",       "dll",      "exe",
             "obj",  "lib",   "pch",    "pcm", "gch",  "d",           "dep",      "wasm",
             "rlib", "rmeta", "node",   "map", "json", "lock",        "toml",     "yaml",
             "yml",  "xml",   "gradle", "dex", "hmap", "swiftmodule", "swiftdoc", "swiftsourceinfo",
             "tbd",  "ninja", "cmake",  "mk",  "log",  "db",          "sqlite",   "sqlite3",
             "idx",  "pack",  "bc",     "ll",  "s",    "asm",         "elc",      "beam"});
        add(Family::document,
            {"pdf", "doc", "docx", "xls", "xlsx", "ppt",  "pptx", "pages", "numbers", "key", "txt",
             "md",  "rtf", "rtfd", "odt", "ods",  "odp",  "epub", "mobi",  "csv",     "tsv", "html",
             "htm", "tex", "djvu", "xps", "eml",  "emlx", "mbox", "vcf",   "ics"});
        return t;
    }();
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) return Family::other;
    const std::string_view ext = name.substr(dot + 1);
    char lower[24];
    if (ext.size() > sizeof lower) return Family::other;  // longer than any in the table
    for (std::size_t i = 0; i < ext.size(); ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
    const auto it = table.find(std::string_view(lower, ext.size()));
    return it == table.end() ? Family::other : it->second;
}

void Layout::clear() {
    tiles_.clear();
    topCount_ = 0;
}

void Layout::frame(Tile& t) const {
    t.inner = Rect{};
    t.header = false;
    if (!t.entry || !t.entry->isDir || t.entry->isSymlink) return;
    const Options& o = options_;
    const Rect& r = t.rect;
    const bool header = r.w >= o.minHeaderWidth && r.h >= o.header + o.frame + o.minSide;
    const double top = header ? o.header : o.frame;
    Rect inner{r.x + o.frame, r.y + top, r.w - 2 * o.frame, r.h - top - o.frame};
    if (inner.w < o.minSide || inner.h < o.minSide) return;  // too small to show anything inside
    t.header = header;
    t.inner = inner;
}

void Layout::placeChildren(int tile, const std::vector<Entry>& list, const ChildrenFn& children,
                           int depth) {
    const Rect area = tile < 0 ? area_ : tiles_[static_cast<std::size_t>(tile)].inner;
    std::vector<std::int64_t> sizes;
    sizes.reserve(list.size());
    for (const Entry& e : list) sizes.push_back(e.size.value_or(0));
    Rows made;
    const Rows* follow = nullptr;
    if (tile < 0) {
        follow = topFollow_;
    } else if (const auto it = previousListingRows_.find(&list); it != previousListingRows_.end()) {
        follow = &it->second;
    }
    const std::vector<Rect> rects = squarify(sizes, area, follow, &made);
    if (tile < 0)
        topRows_ = std::move(made);
    else
        listingRows_[&list] = std::move(made);
    const int first = static_cast<int>(tiles_.size());
    tiles_.reserve(tiles_.size() + list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        Tile t;
        t.rect = rects[i];
        t.parent = tile;
        t.depth = depth;
        t.item = static_cast<int>(i);
        t.entry = &list[i];
        frame(t);
        tiles_.push_back(t);
    }
    if (tile >= 0) {
        Tile& p = tiles_[static_cast<std::size_t>(tile)];
        p.firstChild = first;
        p.childCount = static_cast<int>(list.size());
        p.wantsChildren = false;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = first + static_cast<int>(i);
        Tile& t = tiles_[static_cast<std::size_t>(index)];
        if (t.inner.empty()) continue;
        const std::vector<Entry>* kids = children ? children(*t.entry) : nullptr;
        if (!kids) {
            t.wantsChildren = true;
            continue;
        }
        placeChildren(index, *kids, children, depth + 1);
    }
}

void Layout::layout(const std::vector<Entry>& rows, const Rect& area, const ChildrenFn& children,
                    const Options& options, const Rows* follow) {
    clear();
    area_ = area;
    options_ = options;
    previousListingRows_ = std::move(listingRows_);
    listingRows_.clear();
    topFollow_ = follow;
    placeChildren(-1, rows, children, 0);
    topFollow_ = nullptr;
    previousListingRows_.clear();
    topCount_ = static_cast<int>(rows.size());
}

void Layout::relayoutChildren(int tile, const ChildrenFn& children) {
    if (tile < 0 || tile >= static_cast<int>(tiles_.size())) return;
    Tile& t = tiles_[static_cast<std::size_t>(tile)];
    if (t.inner.empty() || !t.entry) return;
    const std::vector<Entry>* kids = children ? children(*t.entry) : nullptr;
    if (!kids) {
        t.firstChild = -1;
        t.childCount = 0;
        t.wantsChildren = true;
        return;
    }
    // The old children stay behind as unreachable tiles until the next full layout.
    placeChildren(tile, *kids, children, t.depth + 1);
}

int Layout::topTileAt(double x, double y) const {
    for (int i = 0; i < topCount_; ++i)
        if (tiles_[static_cast<std::size_t>(i)].rect.contains(x, y)) return i;
    return -1;
}

int Layout::hitTest(double x, double y) const {
    int found = topTileAt(x, y);
    if (found < 0) return -1;
    for (;;) {
        const Tile& t = tiles_[static_cast<std::size_t>(found)];
        if (t.childCount == 0 || !t.inner.contains(x, y)) return found;
        int next = -1;
        for (int c = t.firstChild; c < t.firstChild + t.childCount; ++c)
            if (tiles_[static_cast<std::size_t>(c)].rect.contains(x, y)) {
                next = c;
                break;
            }
        // Between children (a rounding seam) the folder itself is under the point.
        if (next < 0) return found;
        found = next;
    }
}

int Layout::topOf(int tile) const {
    if (tile < 0) return -1;
    while (tiles_[static_cast<std::size_t>(tile)].parent >= 0)
        tile = tiles_[static_cast<std::size_t>(tile)].parent;
    return tile;
}

void Layout::visit(int tile, const std::function<void(int)>& fn) const {
    if (tile < 0 || tile >= static_cast<int>(tiles_.size())) return;
    fn(tile);
    const Tile& t = tiles_[static_cast<std::size_t>(tile)];
    for (int c = t.firstChild; c >= 0 && c < t.firstChild + t.childCount; ++c) visit(c, fn);
}

std::vector<int> Layout::wanted() const {
    std::vector<int> out;
    for (int i = 0; i < topCount_; ++i)
        visit(i, [&](int t) {
            if (tiles_[static_cast<std::size_t>(t)].wantsChildren) out.push_back(t);
        });
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        return tiles_[static_cast<std::size_t>(a)].rect.area() >
               tiles_[static_cast<std::size_t>(b)].rect.area();
    });
    return out;
}

}  // namespace kelvara::Treemap
