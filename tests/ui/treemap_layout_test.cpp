// SPDX-License-Identifier: GPL-3.0-or-later
// The map's geometry on its own: squarified areas in proportion to the
// sizes, no overlaps, children inside their folders, shapes no worse than
// plain strips, and the deepest rectangle found under a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "ui/browser/treemap_layout.h"

namespace kelvara {
namespace {

using Treemap::Rect;

struct LayoutCase {
    const char* name;
    std::vector<std::int64_t> sizes;
    Rect area;
};

std::vector<std::int64_t> descending(int n, std::int64_t top, double ratio) {
    std::vector<std::int64_t> v;
    double s = static_cast<double>(top);
    for (int i = 0; i < n; ++i) {
        v.push_back(std::max<std::int64_t>(1, static_cast<std::int64_t>(s)));
        s *= ratio;
    }
    return v;
}

std::vector<std::int64_t> randomSizes(int n, unsigned seed, bool sorted) {
    std::mt19937 rng(seed);
    std::lognormal_distribution<double> dist(10, 3);
    std::vector<std::int64_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::int64_t>(dist(rng)) + 1);
    if (sorted) std::sort(v.rbegin(), v.rend());
    return v;
}

std::vector<LayoutCase> cases() {
    return {
        {"one item", {500}, {0, 0, 300, 200}},
        {"two equal in a wide area", {10, 10}, {0, 0, 200, 100}},
        {"the classic example", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400}},
        {"one huge, a long tail",
         [] {
             std::vector<std::int64_t> v{40'000'000'000};
             for (int i = 0; i < 200; ++i) v.push_back(1'000'000 + i * 1000);
             return v;
         }(),
         {0, 0, 1000, 700}},
        {"zeros among the sizes", {0, 800, 0, 400, 200, 0, 100, 0}, {10, 20, 400, 300}},
        {"tall area", descending(30, 1 << 30, 0.8), {0, 0, 120, 900}},
        {"offset area", descending(50, 1 << 28, 0.93), {37.5, 12.25, 640, 480}},
        {"random, largest first", randomSizes(1000, 7, true), {0, 0, 1000, 700}},
        {"random, in no order", randomSizes(300, 11, false), {0, 0, 800, 600}},
        {"many equal", std::vector<std::int64_t>(400, 4096), {0, 0, 500, 500}},
    };
}

double sum(const std::vector<std::int64_t>& v) {
    double s = 0;
    for (auto x : v)
        if (x > 0) s += static_cast<double>(x);
    return s;
}

bool inside(const Rect& r, const Rect& outer, double eps = 1e-6) {
    return r.x >= outer.x - eps && r.y >= outer.y - eps && r.x + r.w <= outer.x + outer.w + eps &&
           r.y + r.h <= outer.y + outer.h + eps;
}

double overlap(const Rect& a, const Rect& b) {
    const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

double worstAspect(const std::vector<Rect>& rects) {
    double worst = 0;
    for (const Rect& r : rects) worst = std::max(worst, r.aspect());
    return worst;
}

// Area-weighted mean aspect ratio: what the eye sees over the whole map.
double meanAspect(const std::vector<Rect>& rects) {
    double a = 0, total = 0;
    for (const Rect& r : rects) {
        a += r.area() * r.aspect();
        total += r.area();
    }
    return total > 0 ? a / total : 0;
}

TEST(TreemapLayout, Properties) {
    for (const LayoutCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> rects = Treemap::squarify(c.sizes, c.area);
        ASSERT_EQ(rects.size(), c.sizes.size());
        const double total = sum(c.sizes);
        double covered = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i];
            EXPECT_TRUE(inside(r, c.area)) << i;
            if (c.sizes[i] <= 0) {
                EXPECT_EQ(r.area(), 0) << "zero size takes no area, item " << i;
                continue;
            }
            const double expected = c.area.area() * static_cast<double>(c.sizes[i]) / total;
            EXPECT_NEAR(r.area(), expected, 1e-6 * c.area.area()) << i;
            // The drawn pixels: every edge rounded, so within a pixel of
            // rounding along the rectangle's edges.
            const Treemap::PixelRect p = Treemap::pixels(r);
            const double drawn = double(p.width()) * double(p.height());
            EXPECT_NEAR(drawn, expected, r.w + r.h + 1) << i;
            covered += r.area();
        }
        EXPECT_NEAR(covered, c.area.area(), 1e-6 * c.area.area());
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                ASSERT_LT(overlap(rects[i], rects[j]), 1e-6) << i << " and " << j;
        const std::vector<Rect> strips = Treemap::sliceAndDice(c.sizes, c.area);
        EXPECT_LE(worstAspect(rects), worstAspect(strips) + 1e-9);
        EXPECT_LE(meanAspect(rects), meanAspect(strips) + 1e-9);
    }
}

TEST(TreemapLayout, NothingToShow) {
    const Rect area{0, 0, 100, 100};
    for (const auto& sizes : {std::vector<std::int64_t>{}, std::vector<std::int64_t>{0, 0, -5}}) {
        for (const Rect& r : Treemap::squarify(sizes, area)) EXPECT_EQ(r.area(), 0);
    }
    for (const Rect& r : Treemap::squarify({5, 6}, Rect{0, 0, 0, 50})) EXPECT_EQ(r.area(), 0);
}

// The geometric properties of any layout of `sizes` in `area`.
void expectSound(const std::vector<std::int64_t>& sizes, const Rect& area,
                 const std::vector<Rect>& rects) {
    ASSERT_EQ(rects.size(), sizes.size());
    const double total = sum(sizes);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(inside(rects[i], area)) << i;
        const double expected =
            sizes[i] > 0 ? area.area() * static_cast<double>(sizes[i]) / total : 0;
        EXPECT_NEAR(rects[i].area(), expected, 1e-6 * area.area()) << i;
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            ASSERT_LT(overlap(rects[i], rects[j]), 1e-6) << i << " and " << j;
    }
}

// Which row each item lies in.
std::vector<int> rowOfItem(const Treemap::Rows& rows, std::size_t n) {
    std::vector<int> out(n, -1);
    int start = 0;
    for (std::size_t r = 0; r < rows.ends.size(); ++r) {
        for (int i = start; i < rows.ends[r]; ++i) out[static_cast<std::size_t>(i)] = int(r);
        start = rows.ends[r];
    }
    return out;
}

TEST(TreemapLayout, SizesThatChangeKeepTheRows) {
    const Rect area{0, 0, 900, 500};
    std::vector<std::int64_t> sizes = randomSizes(300, 5, true);
    Treemap::Rows rows;
    Treemap::squarify(sizes, area, nullptr, &rows);
    ASSERT_GT(rows.ends.size(), 3u);
    // Some sizes grow, one a lot: the items stay in their rows, the rows
    // only get thicker or thinner.
    for (std::size_t i = 0; i < sizes.size(); i += 7) sizes[i] += sizes[i] / 3;
    sizes[40] *= 50;
    Treemap::Rows kept;
    const std::vector<Rect> rects = Treemap::squarify(sizes, area, &rows, &kept);
    EXPECT_EQ(kept, rows);
    expectSound(sizes, area, rects);
}

TEST(TreemapLayout, RowsCarryOverADeletionAndNewSizesAtTheEnd) {
    const Rect area{0, 0, 800, 600};
    // The last ten items are not measured yet: no area, no row.
    std::vector<std::int64_t> sizes = randomSizes(120, 9, true);
    for (std::size_t i = 110; i < sizes.size(); ++i) sizes[i] = 0;
    std::vector<std::size_t> keys;
    for (std::size_t i = 0; i < sizes.size(); ++i) keys.push_back(1000 + i);
    Treemap::Rows rows;
    Treemap::squarify(sizes, area, nullptr, &rows);
    ASSERT_LE(rows.ends.back(), 110);
    const std::vector<int> before = rowOfItem(rows, sizes.size());

    // Items 0, 5 and 50 deleted, the unmeasured ones measured.
    std::vector<std::int64_t> now;
    std::vector<std::size_t> nowKeys;
    std::vector<int> was;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i == 0 || i == 5 || i == 50) continue;
        now.push_back(i >= 110 ? 5000 : sizes[i]);
        nowKeys.push_back(keys[i]);
        was.push_back(before[i]);
    }
    const Treemap::Rows carried = Treemap::carryRows(keys, rows, nowKeys);
    Treemap::Rows made;
    const std::vector<Rect> rects = Treemap::squarify(now, area, &carried, &made);
    expectSound(now, area, rects);
    // Every item that had a row is with the same neighbours as before.
    const std::vector<int> after = rowOfItem(made, now.size());
    for (std::size_t i = 0; i + 1 < now.size(); ++i) {
        if (was[i] < 0 || was[i + 1] < 0) continue;
        EXPECT_EQ(was[i] == was[i + 1], after[i] == after[i + 1]) << i;
    }
    // The newly measured items were laid out afresh after the kept rows.
    for (std::size_t i = now.size() - 10; i < now.size(); ++i) EXPECT_GE(after[i], 0) << i;
    EXPECT_EQ(std::vector<int>(made.ends.begin(), made.ends.begin() + carried.ends.size()),
              carried.ends);
}

TEST(TreemapLayout, ANewItemAmongTheOldOnesEndsTheCarriedRows) {
    const std::vector<std::size_t> oldKeys{1, 2, 3, 4, 5, 6};
    Treemap::Rows rows{{2, 4, 6}, {true, false, true}};
    const Treemap::Rows carried = Treemap::carryRows(oldKeys, rows, {1, 2, 3, 99, 4, 5, 6});
    EXPECT_EQ(carried, (Treemap::Rows{{2, 3}, {true, false}}));
    EXPECT_TRUE(Treemap::carryRows(oldKeys, rows, {7, 1, 2}).ends.empty());
    EXPECT_EQ(Treemap::carryRows(oldKeys, rows, {2, 6}), (Treemap::Rows{{1, 2}, {true, true}}));
}

Entry file(const std::string& path, std::int64_t size) {
    Entry e;
    e.path = path;
    e.name = std::string(PathText::lastComponent(path));
    e.size = size;
    return e;
}
Entry folder(const std::string& path, std::optional<std::int64_t> size) {
    Entry e = file(path, 0);
    e.isDir = true;
    e.size = size;
    return e;
}

struct Tree {
    std::vector<Entry> rows;
    std::map<std::string, std::vector<Entry>> children;
    Treemap::Layout::ChildrenFn fn() const {
        return [this](const Entry& e) -> const std::vector<Entry>* {
            auto it = children.find(e.path);
            return it == children.end() ? nullptr : &it->second;
        };
    }
};

Tree sampleTree() {
    Tree t;
    t.rows = {folder("/r/big", 6000), file("/r/movie.mp4", 3000), folder("/r/unmeasured", {}),
              file("/r/empty", 0), folder("/r/small", 1000)};
    t.children["/r/big"] = {folder("/r/big/inner", 4000), file("/r/big/a.zip", 1500),
                            file("/r/big/b.txt", 500)};
    t.children["/r/big/inner"] = {file("/r/big/inner/x.iso", 3000),
                                  file("/r/big/inner/y.png", 1000)};
    return t;
}

TEST(TreemapLayout, NestedChildrenLieInsideTheirFolders) {
    const Tree t = sampleTree();
    Treemap::Layout l;
    l.layout(t.rows, Rect{0, 0, 800, 600}, t.fn(), Treemap::Options{});
    ASSERT_EQ(l.topCount(), 5);
    const auto& tiles = l.tiles();
    int nested = 0;
    for (int i = 0; i < l.topCount(); ++i) {
        l.visit(i, [&](int k) {
            const auto& tile = tiles[static_cast<std::size_t>(k)];
            if (tile.parent < 0) return;
            ++nested;
            const auto& parent = tiles[static_cast<std::size_t>(tile.parent)];
            EXPECT_TRUE(inside(tile.rect, parent.inner)) << tile.entry->path;
            EXPECT_TRUE(inside(parent.inner, parent.rect)) << parent.entry->path;
            EXPECT_EQ(tile.depth, parent.depth + 1);
        });
    }
    EXPECT_EQ(nested, 5);
    // The unmeasured folder and the empty file take no area.
    EXPECT_EQ(tiles[2].rect.area(), 0);
    EXPECT_EQ(tiles[3].rect.area(), 0);
    // The big folder is framed with its name strip; its children share its
    // inner area in proportion to their sizes.
    EXPECT_TRUE(tiles[0].header);
    const auto& big = tiles[0];
    ASSERT_EQ(big.childCount, 3);
    const double inner = big.inner.area();
    EXPECT_NEAR(tiles[static_cast<std::size_t>(big.firstChild + 1)].rect.area(),
                inner * 1500 / 6000, 1e-6 * inner);
    // A folder without a listing yet has room and asks for it; the small
    // folder is not listed in this tree.
    const std::vector<int> wanted = l.wanted();
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(tiles[static_cast<std::size_t>(wanted[0])].entry->path, "/r/small");
}

TEST(TreemapLayout, NestingStopsWhereRectanglesGetTooSmall) {
    const Tree t = sampleTree();
    Treemap::Layout l;
    Treemap::Options o;
    o.minSide = 4;
    // So small that the big folder's frame leaves no room inside it.
    l.layout(t.rows, Rect{0, 0, 12, 9}, t.fn(), o);
    for (int i = 0; i < l.topCount(); ++i) EXPECT_EQ(l.tiles()[i].childCount, 0) << i;
    EXPECT_TRUE(l.wanted().empty());
}

TEST(TreemapLayout, HitTestFindsTheDeepestRectangle) {
    const Tree t = sampleTree();
    Treemap::Layout l;
    l.layout(t.rows, Rect{0, 0, 800, 600}, t.fn(), Treemap::Options{});
    const auto& tiles = l.tiles();
    // Every tile with an area is what its own centre finds, and its row is its top tile.
    for (int i = 0; i < l.topCount(); ++i) {
        l.visit(i, [&](int k) {
            const auto& tile = tiles[static_cast<std::size_t>(k)];
            if (tile.rect.empty()) return;
            double cx = tile.rect.x + tile.rect.w / 2, cy = tile.rect.y + tile.rect.h / 2;
            if (tile.childCount > 0) {
                // A folder is found on its name strip or frame, its children inside.
                cx = tile.rect.x + 1;
                cy = tile.rect.y + 1;
            }
            EXPECT_EQ(l.hitTest(cx, cy), k) << tile.entry->path;
            EXPECT_EQ(l.topOf(k), i);
            EXPECT_EQ(l.topTileAt(cx, cy), i);
        });
    }
    EXPECT_EQ(l.hitTest(-1, 5), -1);
    EXPECT_EQ(l.hitTest(800, 5), -1);  // the right edge belongs to nothing
    EXPECT_EQ(l.hitTest(5, 600), -1);
}

TEST(TreemapLayout, ChildrenArrivingMoveNothingElse) {
    Tree t = sampleTree();
    Treemap::Layout l;
    l.layout(t.rows, Rect{0, 0, 800, 600}, t.fn(), Treemap::Options{});
    std::vector<Rect> before;
    for (int i = 0; i < l.topCount(); ++i) before.push_back(l.tiles()[i].rect);
    t.children["/r/small"] = {file("/r/small/s.mp3", 700), file("/r/small/t.c", 300)};
    const int small = 4;
    ASSERT_TRUE(l.tiles()[small].wantsChildren);
    l.relayoutChildren(small, t.fn());
    EXPECT_EQ(l.tiles()[small].childCount, 2);
    EXPECT_FALSE(l.tiles()[small].wantsChildren);
    for (int i = 0; i < l.topCount(); ++i) {
        EXPECT_EQ(l.tiles()[i].rect.x, before[i].x);
        EXPECT_EQ(l.tiles()[i].rect.w, before[i].w);
    }
    const auto& s = l.tiles()[small];
    const int hit = l.hitTest(s.inner.x + 1, s.inner.y + 1);
    ASSERT_GE(hit, 0);
    EXPECT_EQ(l.tiles()[hit].parent, small);
}

TEST(TreemapLayout, FileFamilies) {
    struct Case {
        const char* name;
        Treemap::Family family;
    };
    const Case table[] = {
        {"backup.tar.gz", Treemap::Family::archive}, {"Xcode.XIP", Treemap::Family::archive},
        {"ubuntu.iso", Treemap::Family::diskImage},  {"Installer.dmg", Treemap::Family::diskImage},
        {"holiday.MOV", Treemap::Family::video},     {"song.flac", Treemap::Family::audio},
        {"IMG_0001.HEIC", Treemap::Family::image},   {"main.cpp", Treemap::Family::code},
        {"libfoo.so", Treemap::Family::code},        {"report.pdf", Treemap::Family::document},
        {"Makefile", Treemap::Family::other},        {".hidden", Treemap::Family::other},
        {"trailingdot.", Treemap::Family::other},    {"data.unknownext", Treemap::Family::other},
    };
    for (const Case& c : table) EXPECT_EQ(Treemap::familyOf(c.name), c.family) << c.name;
}

}  // namespace
}  // namespace kelvara
