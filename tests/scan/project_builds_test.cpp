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

    std::string tagged(const std::string& rel, const std::string& content = kTag) {
        const std::string p = home + "/" + rel;
        EXPECT_TRUE(writeText(p + "/CACHEDIR.TAG", content));
        EXPECT_TRUE(writeText(p + "/obj.o", "x"));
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
    tagged("src/web/node_modules/.cache/inner");
    tagged("src/rust-app/target/debug/incremental");
    EXPECT_TRUE(ProjectBuilds::isTaggedCacheDir(target));
    EXPECT_FALSE(ProjectBuilds::isTaggedCacheDir(home + "/src/fake/target"));

    EXPECT_EQ(ProjectBuilds::find({home}, {}), (std::vector<std::string>{target, nm, deepTarget}));
}

TEST_F(ProjectBuildsTest, HiddenFoldersLinksSkippedRootsAndDepthAreNotEntered) {
    tagged(".cache/some-tool");
    tagged(".local/share/thing");
    const std::string skipped = tagged("Android/Sdk/build-cache");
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
    tagged("");  // the home itself carries a tag
    const std::string t = tagged("p/target");
    EXPECT_EQ(ProjectBuilds::find({home, home + "/missing"}, {}), (std::vector<std::string>{t}));
    EXPECT_TRUE(ProjectBuilds::find({home}, {}, [] { return true; }).empty());
}

}  // namespace
}  // namespace kelvara
