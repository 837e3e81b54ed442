// SPDX-License-Identifier: GPL-3.0-or-later
// What the engines' own commands would free, counted by Kelvara: the
// runtimes `flatpak uninstall --unused` takes, with the files they share by
// hard links with the repository and the runtimes kept, and snap's disabled
// revisions with the second link snapd keeps in its cache.
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/linux_stand_ins.h"
#include "fixtures/temp_dir.h"
#include "scan/scanner.h"
#include "tools/command_frees.h"
#include "tools/flatpak_tools.h"

namespace kelvara {
namespace {

using fixtures::allocatedSize;
using fixtures::allocatedSizeTogether;
using fixtures::makeDirs;
using fixtures::writeFile;

void hardLink(const std::string& from, const std::string& to) {
    makeDirs(to.substr(0, to.rfind('/')));
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
}

FlatpakRuntime runtime(std::string id, std::string branch, std::vector<std::string> usedBy,
                       std::string installation = "user") {
    FlatpakRuntime r;
    r.installation = std::move(installation);
    r.id = std::move(id);
    r.arch = "x86_64";
    r.branch = std::move(branch);
    r.usedBy = std::move(usedBy);
    return r;
}

TEST(FlatpakUnused, RemovedRuntimesAndTheirExtensions) {
    struct Case {
        const char* what;
        std::vector<FlatpakRuntime> runtimes;
        std::vector<bool> removed;
    };
    const std::vector<std::string> app{"org.gnome.Maps"};
    const std::vector<Case> cases = {
        {"used and unused",
         {runtime("org.gnome.Platform", "46", app), runtime("org.kde.Platform", "5.15", {})},
         {false, true}},
        // markUsage marks an extension used when any branch of its base is:
        // the extension of an unused branch still goes with that branch.
        {"extension of an unused branch",
         {runtime("org.freedesktop.Platform", "23.08", app),
          runtime("org.freedesktop.Platform", "22.08", {}),
          runtime("org.freedesktop.Platform.GL.default", "22.08", app),
          runtime("org.freedesktop.Platform.GL.default", "23.08", app)},
         {false, true, true, false}},
        {"extension of an extension",
         {runtime("org.freedesktop.Platform", "22.08", {}),
          runtime("org.freedesktop.Platform.GL", "22.08", app),
          runtime("org.freedesktop.Platform.GL.default", "22.08", app)},
         {true, true, true}},
        // An extension whose branch matches no installed base (the GL
        // drivers' own versions) is kept while its base id is used.
        {"extension with a branch of its own",
         {runtime("org.freedesktop.Platform", "23.08", app),
          runtime("org.freedesktop.Platform.GL.nvidia", "1.4", app)},
         {false, false}},
        // An application's own extension stays while the application does.
        {"application extension",
         {runtime("org.gnome.Maps", "46", {}), runtime("org.gnome.Maps.Plugin", "46", app)},
         {true, false}},
        // The base in another installation is not this extension's.
        {"base in another installation",
         {runtime("org.kde.Platform", "5.15", {}, "system"),
          runtime("org.kde.Platform.Locale", "5.15", {"org.kde.App"})},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FlatpakTools::removedByUnused(c.runtimes), c.removed);
    }
}

class CommandFreesTest : public ::testing::Test {
  protected:
    fixtures::StandIns base;
    fixtures::LinuxStandIns linux{base};
    ToolConfig tools = linux.toolConfig();
    fixtures::TempDir dir{"kelvara-command-frees"};
};

// An ostree installation: each deployed file is a hard link to an object
// of the repository. The unused runtime shares one file with the used one.
TEST_F(CommandFreesTest, FlatpakCountsTheUnusedRuntimesFilesWhoseEveryLinkGoes) {
    const std::string user = dir.sub("user/flatpak"), system = dir.sub("system/flatpak");
    const std::string objects = user + "/repo/objects";
    const std::string gnome = user + "/runtime/org.gnome.Platform/x86_64/46";
    const std::string kde = user + "/runtime/org.kde.Platform/x86_64/5.15";
    const std::string locale = user + "/runtime/org.kde.Platform.Locale/x86_64/5.15";
    writeFile(objects + "/1a/shared.file", 256 * 1024, 1);
    writeFile(objects + "/2b/gnome.file", 512 * 1024, 2);
    writeFile(objects + "/3c/kde.file", 384 * 1024, 3);
    writeFile(objects + "/4d/locale.file", 64 * 1024, 4);
    writeFile(objects + "/5e/undeployed.commit", 8 * 1024, 5);
    hardLink(objects + "/1a/shared.file", gnome + "/c1/files/lib/shared.so");
    hardLink(objects + "/2b/gnome.file", gnome + "/c1/files/lib/gnome.so");
    hardLink(objects + "/1a/shared.file", kde + "/c2/files/lib/shared.so");
    hardLink(objects + "/3c/kde.file", kde + "/c2/files/lib/kde.so");
    writeFile(kde + "/c2/metadata", 4 * 1024, 6);  // written at deploy time, one link
    hardLink(objects + "/4d/locale.file", locale + "/c3/files/ja/share.mo");
    ASSERT_EQ(::symlink("c2", (kde + "/active").c_str()), 0);
    makeDirs(system);
    linux.setFlatpak(
        {"user\torg.gnome.Platform\tx86_64\t46", "user\torg.kde.Platform\tx86_64\t5.15",
         "user\torg.kde.Platform.Locale\tx86_64\t5.15"},
        {"org.gnome.Maps\torg.gnome.Platform/x86_64/46"}, user, system);
    tools.flatpakUserDir = user;
    tools.flatpakSystemDir = system;

    // As the row's walk leaves the installation in the store.
    SizeStore store;
    Scanner::scan(user, store);
    auto e = CommandFrees::flatpakUnused(store, tools);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->problems.empty());
    // The two deployments less the file the kept runtime still deploys.
    const std::int64_t expected =
        allocatedSizeTogether({kde, locale}) - allocatedSize(kde + "/c2/files/lib/shared.so");
    ASSERT_TRUE(e->bytes);
    EXPECT_EQ(*e->bytes, expected);
    EXPECT_LT(*e->bytes, allocatedSize(user));

    // Without flatpak nothing is told; with every runtime used nothing frees.
    EXPECT_FALSE(CommandFrees::flatpakUnused(store, linux.toolConfigWithout({"flatpak"})));
    linux.setFlatpak({"user\torg.gnome.Platform\tx86_64\t46"},
                     {"org.gnome.Maps\torg.gnome.Platform/x86_64/46"}, user, system);
    e = CommandFrees::flatpakUnused(store, tools);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bytes, 0);
}

// Every revision's .snap has a second link in snapd's cache, which snapd
// removes with the revision: the disabled ones count whole; a revision also
// linked from elsewhere does not.
TEST_F(CommandFreesTest, SnapCountsDisabledRevisionsWithTheirCacheLinks) {
    const std::string snapd = dir.sub("snapd");
    const std::string snaps = snapd + "/snaps", cache = snapd + "/cache";
    writeFile(snaps + "/firefox_5100.snap", 600 * 1024, 1);
    writeFile(snaps + "/firefox_5200.snap", 600 * 1024, 2);
    writeFile(snaps + "/core22_1380.snap", 200 * 1024, 3);
    writeFile(snaps + "/gimp_40.snap", 300 * 1024, 4);
    hardLink(snaps + "/firefox_5100.snap", cache + "/5f3e1c9b");
    hardLink(snaps + "/firefox_5200.snap", cache + "/77aa01cd");
    hardLink(snaps + "/gimp_40.snap", cache + "/0b1c2d3e");
    hardLink(snaps + "/gimp_40.snap", dir.sub("elsewhere/gimp.snap"));
    linux.setSnaps({"firefox   130.0     5200   latest/stable  mozilla**   -",
                    "firefox   129.0     5100   latest/stable  mozilla**   disabled",
                    "core22    20240111  1380   latest/stable  canonical** base,disabled",
                    "gimp      2.10      40     latest/stable  snapcrafters disabled"});
    tools.snapdDir = snapd;

    auto e = CommandFrees::snapOldRevisions(tools);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->bytes,
              allocatedSizeTogether({snaps + "/firefox_5100.snap", snaps + "/core22_1380.snap"}));

    EXPECT_FALSE(CommandFrees::snapOldRevisions(linux.toolConfigWithout({"snap"})));
    // A snapd that does not answer tells nothing, and says why.
    linux.setMode("snap", "fail");
    e = CommandFrees::snapOldRevisions(tools);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->bytes);
    ASSERT_EQ(e->problems.size(), 1u);
    EXPECT_NE(e->problems[0].find("snap list --all: error: cannot communicate"), std::string::npos)
        << e->problems[0];
}

}  // namespace
}  // namespace kelvara
