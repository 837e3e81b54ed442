// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli quick-clean on Linux: the lines with their methods and sizes
// (as text and as JSON), --with-stale and --without choosing the lines, and
// the confirmation rules of clean (nothing happens without a terminal or
// --yes). Never run with --yes here: the system lines name this machine's /var.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::runProgram;

class CliQuickClean : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-cli-quick"};
    std::string home = dir.sub("home");
    std::string thumbnail = home + "/.cache/thumbnails/large/a.png";

    void SetUp() override {
        const auto help = runProgram({KELVARA_CLI, "help"});
        if (help.out.find("quick-clean [--list|--json]") == std::string::npos)
            GTEST_SKIP() << "kelvara-cli was built without the model";
        fixtures::writeFile(thumbnail, 64 * 1024);
        fixtures::writeFile(home + "/.cache/pip/http-v2/x", 128 * 1024);
    }

    fixtures::ProgramResult cli(std::vector<std::string> args) {
        std::vector<std::string> argv{KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::ProgramOptions o;
        o.env["HOME"] = home;
        o.env["KELVARA_PLATFORM"] = std::string("linux");
        for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                              "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
            o.env[v] = std::nullopt;
        o.timeoutSeconds = 300;
        return runProgram(argv, o);
    }

    static const nlohmann::json& line(const nlohmann::json& out, const std::string& id) {
        for (const auto& l : out["lines"])
            if (l["id"] == id) return l;
        ADD_FAILURE() << "no line " << id;
        static const nlohmann::json none;
        return none;
    }
};

TEST_F(CliQuickClean, ListsTheLinesWithTheirMethodsAndChoosesThemAsAsked) {
    auto r = cli({"quick-clean", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = nlohmann::json::parse(r.out);
    const auto& thumbs = line(out, "thumbnails");
    EXPECT_EQ(thumbs["method"], "files");
    EXPECT_EQ(thumbs["selected"], true);
    EXPECT_EQ(thumbs["bytes"].get<std::int64_t>() > 0, true);
    EXPECT_EQ(line(out, "apt_clean")["method"], "administrator");
    EXPECT_EQ(line(out, "maven_repository")["selected"], false);
    EXPECT_EQ(line(out, "stale_models")["selected"], false);
    EXPECT_EQ(out["totals"]["ticked"].get<std::int64_t>() >= thumbs["bytes"].get<std::int64_t>(),
              true);

    r = cli({"quick-clean", "--json", "--with-stale", "--without", "thumbnails"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto chosen = nlohmann::json::parse(r.out);
    EXPECT_EQ(line(chosen, "thumbnails")["selected"], false);
    EXPECT_EQ(line(chosen, "stale_models")["selected"], true);
    EXPECT_EQ(line(chosen, "python_downloads")["selected"], true);

    EXPECT_EQ(cli({"quick-clean", "--json", "--without", "no_such_line"}).status, 2);
    EXPECT_EQ(cli({"quick-clean", "--bogus"}).status, 2);
    EXPECT_TRUE(fixtures::exists(thumbnail));
}

TEST_F(CliQuickClean, AsksFirstAndDoesNothingWithoutATerminal) {
    auto r = cli({"quick-clean"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The lines, then the model's own confirmation.
    EXPECT_NE(r.out.find("[x] thumbnails\tfiles\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("クイッククリーンを実行しますか？"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    EXPECT_TRUE(fixtures::exists(thumbnail));
}

}  // namespace
}  // namespace kelvara
