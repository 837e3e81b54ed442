// SPDX-License-Identifier: GPL-3.0-or-later
// The protected places: the user-dirs.dirs reader, the table's places, and
// roots compared as the files they name.
#include "platform/protected_places.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using ProtectedPlaces::Kind;
using ProtectedPlaces::Relation;

TEST(ProtectedPlaces, UserDirsAreReadAsXdgUserDirsWritesThem) {
    const std::string text =
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Down loads\"\n"
        "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
        "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n"
        "XDG_MUSIC_DIR=\"$HOME/Mu\\\"sic\"\n"
        "  XDG_VIDEOS_DIR=\"$HOME/Videos\"\r\n"
        "NOT_A_DIR=\"$HOME/x\"\n"
        "XDG_PICTURES_DIR=relative\n";
    EXPECT_EQ(ProtectedPlaces::parseUserDirs(text, "/home/u"),
              (std::vector<std::string>{"/home/u/デスクトップ", "/home/u/Down loads", "/srv/public",
                                        "/home/u/Mu\"sic", "/home/u/Videos"}));
}

TEST(ProtectedPlaces, TheTableHoldsTheHomesPlacesAndComparesFiles) {
    fixtures::TempDir dir{"kelvara-places"};
    const std::string home = dir.sub("h/u");
    for (const char* d : {"デスクトップ", "Documents", ".ssh", ".config", ".cache/x",
                          ".local/share/docker/volumes"})
        ASSERT_TRUE(fixtures::makeDirs(home + "/" + d));
    ASSERT_TRUE(fixtures::writeText(home + "/.config/user-dirs.dirs",
                                    "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"));
    ProtectedPlaces::Sources s;
    s.home = home;
    s.mountPoints = std::vector<std::string>{};
    s.engines = {{home + "/.local/share/docker", "docker system prune"}};
    const auto t = ProtectedPlaces::Table::build(s);
    std::vector<std::pair<Kind, std::string>> got;
    for (const auto& p : t.places())
        if (p.path.rfind(dir.path(), 0) == 0) got.push_back({p.kind, p.path});
    EXPECT_EQ(got, (std::vector<std::pair<Kind, std::string>>{
                       {Kind::home, home},
                       {Kind::aboveHome, dir.sub("h")},
                       {Kind::aboveHome, dir.path()},
                       {Kind::userFolder, home + "/デスクトップ"},
                       {Kind::userFolder, home + "/Documents"},
                       {Kind::keyFolder, home + "/.ssh"},
                       {Kind::keyFolder, home + "/.config"},
                       {Kind::engineFolder, home + "/.local/share/docker"},
                   }));

    struct Case {
        std::string root;
        std::optional<std::pair<Kind, Relation>> expected;
    } cases[] = {
        {home + "/.cache", std::nullopt},
        {home + "/.cache/x/../../.ssh/", std::pair{Kind::keyFolder, Relation::is}},
        {home + "/.local", std::pair{Kind::engineFolder, Relation::holds}},
        {home + "/.local/share/docker/volumes/..", std::pair{Kind::engineFolder, Relation::is}},
        {"/tmp/..", std::pair{Kind::rootFolder, Relation::is}},
        {"/usr/.", std::pair{Kind::systemFolder, Relation::is}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        const auto got = t.conflict(c.root);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->place.kind, c.expected->first);
            EXPECT_EQ(got->relation, c.expected->second);
        }
    }
    // Inside an engine's folder.
    const auto inside = t.conflict(home + "/.local/share/docker/volumes");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->relation, Relation::inside);
    // What a removal leaves out is not held.
    const auto spared = ProtectedPlaces::resolve(home + "/.local/share");
    ASSERT_TRUE(spared);
    EXPECT_FALSE(t.conflict(home + "/.local", {spared->id}));
}

TEST(ProtectedPlaces, AnItemIsLookedAtAsItIsItsFolderResolved) {
    fixtures::TempDir dir{"kelvara-items"};
    ASSERT_TRUE(fixtures::makeDirs(dir.sub("real/sub")));
    ASSERT_EQ(::symlink(dir.sub("real").c_str(), dir.sub("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.sub("real/sub").c_str(), dir.sub("real/to-sub").c_str()), 0);
    ProtectedPlaces::ItemResolver items;
    const auto viaLink = items.item(dir.sub("link/sub"));
    const auto real = ProtectedPlaces::resolve(dir.sub("real/sub"));
    ASSERT_TRUE(viaLink && real);
    EXPECT_EQ(viaLink->id, real->id);
    EXPECT_EQ(viaLink->path, real->path);
    // A link item is the link, not what it points to.
    const auto link = items.item(dir.sub("link/to-sub"));
    ASSERT_TRUE(link);
    EXPECT_NE(link->id, real->id);
    EXPECT_FALSE(items.item(dir.sub("missing/x")));
}

}  // namespace
}  // namespace kelvara
