// SPDX-License-Identifier: GPL-3.0-or-later
// The search for project build outputs: tagged cache folders (the signature
// line checked), node_modules beside a package.json, depth, hidden folders,
// links and skipped roots.
#include "scan/project_builds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::makeDirs;
using fixtures::writeText;

const std::string kTag =
    std::string(ProjectBuilds::kCacheDirSignature) + "\n# This file is a cache directory tag.\n";

class ProjectBuildsTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-builds"};
    std::string home = dir.sub("home");

    // A tagged Cargo output: `rel` ends in "target", its project has a Cargo.toml.
    std::string tagged(const std::string& rel, const std::string& content = kTag) {
        const std::string p = home + "/" + rel;
        EXPECT_TRUE(writeText(p + "/CACHEDIR.TAG", content));
        EXPECT_TRUE(writeText(p + "/obj.o", "x"));
        EXPECT_TRUE(writeText(p + "/../Cargo.toml", "[package]\n"));
        return p;
    }
    std::string nodeProject(const std::string& rel) {
        const std::string p = home + "/" + rel;
        EXPECT_TRUE(writeText(p + "/package.json", "{}"));
        EXPECT_TRUE(writeText(p + "/node_modules/left-pad/index.js", "x"));
        return p + "/node_modules";
    }
};

TEST_F(ProjectBuildsTest, FindsTaggedFoldersAndNodeModulesBesideAPackageJson) {
    const std::string target = tagged("src/rust-app/target");
    const std::string nm = nodeProject("src/web");
    const std::string deepTarget = tagged("work/a/b/c/target");
    // Not found: a wrong signature, a tag-like file name in a different case,
    // node_modules without a package.json, a tag inside a found folder.
    tagged("src/fake/target", "Signature: 00000000000000000000000000000000\n");
    tagged("src/short/target", "Signature: 8a477f");
    EXPECT_TRUE(writeText(home + "/src/lower/out/cachedir.tag", kTag));
    EXPECT_TRUE(writeText(home + "/src/bare/node_modules/x/index.js", "x"));
    tagged("src/web/node_modules/.cache/target");
    tagged("src/rust-app/target/debug/target");
    EXPECT_TRUE(ProjectBuilds::isTaggedCacheDir(target));
    EXPECT_FALSE(ProjectBuilds::isTaggedCacheDir(home + "/src/fake/target"));

    EXPECT_EQ(ProjectBuilds::find({home}, {}), (std::vector<std::string>{target, nm, deepTarget}));
}

TEST_F(ProjectBuildsTest, HiddenFoldersLinksSkippedRootsAndDepthAreNotEntered) {
    tagged(".cache/some-tool/target");
    tagged(".local/share/thing/target");
    const std::string skipped = tagged("Android/Sdk/target");
    const std::string deep = tagged("l1/l2/l3/l4/target");
    const std::string elsewhere = dir.sub("elsewhere");
    const std::string viaLink = tagged("../elsewhere/target");
    ASSERT_EQ(::symlink(elsewhere.c_str(), (home + "/link").c_str()), 0);
    (void)viaLink;

    ProjectBuilds::Options o;
    o.skip = {home + "/Android/Sdk"};
    o.maxDepth = 5;
    EXPECT_EQ(ProjectBuilds::find({home}, o), (std::vector<std::string>{deep}));
    o.maxDepth = 4;
    EXPECT_TRUE(ProjectBuilds::find({home}, o).empty());
    o.skip.clear();
    o.maxDepth = 5;
    EXPECT_EQ(ProjectBuilds::find({home}, o), (std::vector<std::string>{skipped, deep}));
}

TEST_F(ProjectBuildsTest, ABaseIsNeverFoundItselfAndCancellingGivesNothing) {
    ASSERT_TRUE(writeText(home + "/CACHEDIR.TAG", kTag));  // the home itself carries a tag
    const std::string t = tagged("p/target");
    EXPECT_EQ(ProjectBuilds::find({home, home + "/missing"}, {}), (std::vector<std::string>{t}));
    EXPECT_TRUE(ProjectBuilds::find({home}, {}, [] { return true; }).empty());
}

// A tag proves nothing alone: only where a build tool puts its output, never
// in a protected place or above one, never above the project.
TEST_F(ProjectBuildsTest, ATagCountsOnlyInsideARecognisedBuildLayout) {
    const std::string cargo = tagged("rust/target");
    const std::string gradle = home + "/java/build";
    ASSERT_TRUE(writeText(home + "/java/build.gradle.kts", "x"));
    ASSERT_TRUE(writeText(gradle + "/CACHEDIR.TAG", kTag));
    // CMake: an out-of-source build folder; an in-source one is the project.
    const std::string cmakeBuild = home + "/cpp/out";
    ASSERT_TRUE(writeText(cmakeBuild + "/CACHEDIR.TAG", kTag));
    ASSERT_TRUE(writeText(cmakeBuild + "/CMakeCache.txt",
                          "# cache\nCMAKE_HOME_DIRECTORY:INTERNAL=" + home + "/cpp\n"));
    const std::string inSource = home + "/insrc";
    ASSERT_TRUE(writeText(inSource + "/CACHEDIR.TAG", kTag));
    ASSERT_TRUE(writeText(inSource + "/CMakeCache.txt",
                          "x\nCMAKE_HOME_DIRECTORY:INTERNAL=" + inSource + "/src/..\n"));
    ASSERT_TRUE(makeDirs(inSource + "/src"));
    // Planted tags: Documents, a folder named target without a Cargo.toml,
    // and a Cargo output that is a protected place.
    ASSERT_TRUE(writeText(home + "/Documents/CACHEDIR.TAG", kTag));
    ASSERT_TRUE(writeText(home + "/loose/target/CACHEDIR.TAG", kTag));
    const std::string guarded = tagged("guarded/target");
    ProtectedPlaces::Table places;
    places.add(ProtectedPlaces::Kind::userFolder, guarded);

    ProjectBuilds::Options o;
    o.protectedIds = std::make_shared<const ProtectedPlaces::IdSet>(places.placeAndHolderIds());
    EXPECT_EQ(ProjectBuilds::find({home}, o),
              (std::vector<std::string>{cmakeBuild, gradle, cargo}));
}

}  // namespace
}  // namespace kelvara
