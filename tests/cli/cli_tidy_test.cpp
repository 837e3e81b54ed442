// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli tidy: a category's own cleaning command, found on the user's
// PATH, run after the same confirmation rules as clean; and clean refusing
// the categories only their engine may change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::runProgram;

class CliTidy : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-cli-tidy"};
    fixtures::StandIns standIns;
    fixtures::LinuxStandIns linux{standIns};
    std::string home = dir.sub("home");
    std::string cache = home + "/.npm/_cacache";

    void SetUp() override {
        const auto help = runProgram({KELVARA_CLI, "help"});
        if (help.out.find("tidy [--yes]") == std::string::npos)
            GTEST_SKIP() << "kelvara-cli was built without the model";
        fixtures::writeFile(cache + "/index-v5/ab/cd", 64 * 1024);
        fixtures::writeFile(cache + "/content-v2/sha512/ef", 256 * 1024);
        fixtures::makeDirs(home + "/.local/share/docker/volumes");
        fixtures::writeFile(home + "/.local/share/docker/volumes/v", 8192);
        linux.setTargets("npm", {cache});
    }

    fixtures::ProgramResult cli(std::vector<std::string> args, const char* platform = "linux") {
        std::vector<std::string> argv{KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::ProgramOptions o;
        o.env["HOME"] = home;
        o.env["KELVARA_PLATFORM"] = std::string(platform);
        // The stand-ins come first on the user's PATH, as a user's own npm would.
        o.env["PATH"] = standIns.folder() + "/bin:/usr/bin:/bin";
        for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                              "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            o.env[v] = std::nullopt;
        o.timeoutSeconds = 120;
        return runProgram(argv, o);
    }

    int npmCalls() const { return static_cast<int>(standIns.calls("npm").size()); }
};

TEST_F(CliTidy, ShowsTheCommandAndAsksFirst) {
    auto r = cli({"tidy", "node_caches", "npm_cache_clean"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("「Node.js パッケージキャッシュ」で次のコマンドを実行しますか？"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(standIns.folder() + "/bin/npm cache clean --force"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("残るもの: "), std::string::npos);
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << "no terminal: refused";
    EXPECT_EQ(npmCalls(), 0);
    EXPECT_TRUE(fixtures::exists(cache + "/content-v2/sha512/ef"));
}

TEST_F(CliTidy, RunsTheCommandWithYes) {
    auto r = cli({"tidy", "--yes", "node_caches", "npm_cache_clean"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(npmCalls(), 1);
    EXPECT_EQ(standIns.calls("npm")[0].args,
              (std::vector<std::string>{"cache", "clean", "--force"}));
    EXPECT_NE(r.out.find("npm WARN using --force"), std::string::npos) << "its last lines";
    EXPECT_FALSE(fixtures::exists(cache + "/content-v2"));
}

TEST_F(CliTidy, FailingCommandExitsWithOne) {
    linux.setMode("npm", "fail");
    auto r = cli({"tidy", "--yes", "node_caches", "npm_cache_clean"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("失敗しました"), std::string::npos) << r.out;
}

TEST_F(CliTidy, ChoosesOnlyAmongTheCategorysCommands) {
    struct Case {
        std::vector<std::string> args;
        const char* platform;
        const char* err;
    } cases[] = {
        {{"tidy", "--yes", "node_caches", "go_clean"}, "linux", "has no command go_clean"},
        {{"tidy", "--yes", "thumbnails"}, "linux", "has no cleaning command"},
        {{"tidy", "--yes", "no_such"}, "linux", "is not a folder category"},
        {{"tidy", "--yes", "user_caches"}, "macos", "has no cleaning command"},
        {{"tidy"}, "linux", "usage"},
    };
    for (const auto& c : cases) {
        auto r = cli(c.args, c.platform);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(npmCalls(), 0);
}

TEST_F(CliTidy, CleanRefusesMeasureOnlyCategories) {
    for (const char* id : {"docker", "podman", "flatpak", "snap", "journal"}) {
        auto r = cli({"clean", "--yes", id});
        EXPECT_EQ(r.status, 2) << id;
        EXPECT_NE(r.err.find("「"), std::string::npos) << id << ": the reason names the command";
    }
    EXPECT_TRUE(fixtures::exists(home + "/.local/share/docker/volumes/v"));
}

}  // namespace
}  // namespace kelvara
