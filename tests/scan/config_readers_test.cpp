// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of other programs' configuration: Valve's KeyValues text, the
// YAML Lutris writes, Heroic's JSON settings and user-dirs.dirs. Each reads
// what the tool writes and survives what it does not.
#include <gtest/gtest.h>

#include <set>

#include "scan/app_leftovers.h"
#include "scan/game_launchers.h"
#include "scan/simple_yaml.h"
#include "scan/vdf.h"

namespace kelvara {
namespace {

TEST(Vdf, ReadsNestedPairsEscapesCommentsAndConditionals) {
    const Vdf::Node n = Vdf::parse(
        "// written by Steam\n\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/"
        "S\\\\team\"\n\t\t\"label\" \"say \\\"hi\\\"\"\n\t\t\"apps\" { \"620\" \"1\" }\n\t}\n"
        "\t\"1\" \"/old/layout\" [$LINUX]\n\tunquoted value\n}\n");
    const Vdf::Node* zero = n.path({"LibraryFolders", "0"});
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->value("PATH"), "/home/u/S\\team");
    EXPECT_EQ(zero->value("label"), "say \"hi\"");
    EXPECT_EQ(n.path({"libraryfolders", "1"})->text, "/old/layout");
    EXPECT_EQ(n.path({"libraryfolders", "unquoted"})->text, "value");
    EXPECT_EQ(GameLaunchers::libraryPaths(n),
              (std::vector<std::string>{"/home/u/S\\team", "/old/layout"}));
    EXPECT_EQ(GameLaunchers::listedApps(n), (std::set<std::string>{"620"}));
}

TEST(Vdf, GarbledTextGivesWhatCameBeforeTheFault) {
    struct Case {
        const char* text;
        std::size_t pairs;
    };
    const Case cases[] = {
        {"", 0},
        {"\"a\" \"1\" \"b\"", 1},            // a key without its value
        {"\"a\" \"1\" } \"b\" \"2\"", 1},    // a stray closing brace ends the block
        {"\"a\" { \"x\" \"1\"", 1},          // a block never closed
        {"{ \"x\" \"1\" } \"a\" \"2\"", 1},  // a block without a key is read past
        {"\"a\" \"unterminated", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Vdf::parse(c.text).children.size(), c.pairs);
    }
    // Deep nesting stops at the bound instead of the stack's end.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "\"k\" { ";
    EXPECT_EQ(Vdf::parse(deep).children.size(), 1u);
}

TEST(SimpleYaml, ReadsLutrisGameConfigurations) {
    const auto s = SimpleYaml::scalars(
        "game:\n  args: -opengl\n  exe: '/home/u/Games/it''s/game.exe'\n  prefix: "
        "\"/home/u/Games/x\"\n  launch_configs:\n  - exe: other.exe\n    name: Other\n"
        "system:\n  env:\n    DXVK_HUD: fps  # shown\n  script: |\n    echo hi\n    version: no\n"
        "wine:\n  dxvk: true\n  version: lutris-GE-Proton8-26-x86_64\n");
    EXPECT_EQ(s.at("game.exe"), "/home/u/Games/it's/game.exe");
    EXPECT_EQ(s.at("game.prefix"), "/home/u/Games/x");
    EXPECT_EQ(s.at("system.env.DXVK_HUD"), "fps");
    EXPECT_EQ(s.at("wine.version"), "lutris-GE-Proton8-26-x86_64");
    EXPECT_FALSE(s.count("system.version"));            // inside a block scalar
    EXPECT_FALSE(s.count("game.launch_configs.name"));  // inside a list
}

TEST(HeroicConfig, FindsEveryChosenWineVersion) {
    const auto v = GameLaunchers::heroicWineVersions(
        R"({"defaultSettings":{"wineVersion":{"bin":"/p/GE/proton","name":"Proton - GE","type":"proton"}},)"
        R"("Fortnite":{"wineVersion":{"name":"Wine - W"},"other":[1,2]}})");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(std::set<Pair>(v.begin(), v.end()),
              (std::set<Pair>{{"Proton - GE", "/p/GE/proton"}, {"Wine - W", ""}}));
    for (const char* garbled : {"", "{", "[1,2]", R"({"wineVersion": 3})", "\xff\xfe"})
        EXPECT_TRUE(GameLaunchers::heroicWineVersions(garbled).empty()) << garbled;
}

TEST(UserDirs, TheDownloadsFolderComesFromItsLine) {
    struct Case {
        const char* text;
        std::string folder;
    };
    const Case cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads"},
        {"# c\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/ダウンロード/\"\n",
         "/home/u/ダウンロード"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl\"", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", ""},  // no Downloads folder: never the home
        {"XDG_DOWNLOAD_DIR=relative\n", "/home/u/Downloads"},
        {"", "/home/u/Downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppLeftovers::downloadsFolder("/home/u", c.text), c.folder);
    }
}

TEST(ValveProton, FolderNamesGiveTheToolNamesSteamUses) {
    const std::pair<const char*, const char*> cases[] = {
        {"Proton 9.0", "proton_9"},           {"Proton 5.13", "proton_513"},
        {"Proton 3.7", "proton_37"},          {"Proton - Experimental", "proton_experimental"},
        {"Proton Hotfix", "proton_hotfix"},   {"Proton 9.0 (Beta)", ""},
        {"Proton EasyAntiCheat Runtime", ""}, {"ProtonUp", ""},
    };
    for (const auto& [folder, tool] : cases)
        EXPECT_EQ(GameLaunchers::valveProtonToolName(folder), tool) << folder;
}

TEST(SteamAppIds, OnlySteamsOwnIdsCount) {
    for (const char* yes : {"0", "620", "2147483647"})
        EXPECT_TRUE(GameLaunchers::isSteamAppId(yes));
    for (const char* no : {"", "2147483648", "3141592653", "12a", "-1", "99999999999"})
        EXPECT_FALSE(GameLaunchers::isSteamAppId(no)) << no;
}

TEST(Downloads, InstallersImagesArchivesAndHalfFinishedDownloads) {
    for (const char* yes : {"a.iso", "B.ISO", "x.img.xz", "p.deb", "p.rpm", "App.AppImage",
                            "nv.run", "a.tar.zst", "a.zip", "f.iso.part", "v.mp4.crdownload"})
        EXPECT_TRUE(AppLeftovers::isInstallerOrImage(yes)) << yes;
    for (const char* no : {"tax.pdf", "photo.jpg", ".iso", "notes.txt", "run", "partial-notes.md"})
        EXPECT_FALSE(AppLeftovers::isInstallerOrImage(no)) << no;
}

TEST(OldKernels, AllButTheRunningOneAndTheNewestTwo) {
    struct Case {
        std::vector<std::string> installed;
        std::string running;
        std::vector<std::string> old;
    };
    const Case cases[] = {
        {{"6.1.0-18-amd64", "6.1.0-20-amd64", "6.1.0-9-amd64", "6.1.0-21-amd64"},
         "6.1.0-21-amd64",
         {"6.1.0-9-amd64", "6.1.0-18-amd64"}},
        // Booted into an old one: it stays, as do the newest two.
        {{"6.1.0-9-amd64", "6.1.0-18-amd64", "6.1.0-20-amd64", "6.1.0-21-amd64"},
         "6.1.0-9-amd64",
         {"6.1.0-18-amd64"}},
        {{"6.1.0-20-amd64", "6.1.0-21-amd64"}, "6.1.0-21-amd64", {}},
        // The running kernel unknown: nothing is known to be unused.
        {{"5.10.0-1-amd64", "6.1.0-20-amd64", "6.1.0-21-amd64"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running);
        EXPECT_EQ(AppLeftovers::oldKernelVersions(c.installed, c.running), c.old);
    }
}

}  // namespace
}  // namespace kelvara
