// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli du --export, open and diff: the export on standard output and
// in a file, a scan's folders read back, two scans compared, and the usage
// errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

fixtures::ProgramResult cli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KELVARA_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return fixtures::runProgram(argv);
}

TEST(CliScanFiles, ExportOpenAndDiff) {
    TempDir dir;
    const std::string root = dir / "tree";
    ASSERT_TRUE(fixtures::writeFile(root + "/a/one", 10000));
    ASSERT_TRUE(fixtures::writeFile(root + "/a/two", 3000));
    ASSERT_TRUE(fixtures::writeFile(root + "/b/three", 50000));
    ASSERT_TRUE(fixtures::writeFile(root + "/odd\nname", 7000));

    auto r = cli({"du", "--export", dir / "old.json", root});
    ASSERT_EQ(r.status, 0) << r.err;
    auto out = cli({"du", "--export", "-", root});
    ASSERT_EQ(out.status, 0) << out.err;
    // Standard output holds the same as the file, bar the time of the scan.
    const std::string file = fixtures::readText(dir / "old.json");
    auto afterHeader = [](const std::string& s) { return s.substr(s.find('\n')); };
    EXPECT_EQ(afterHeader(out.out), afterHeader(file));
    EXPECT_EQ(out.out.rfind("[1,2,{\"progname\":\"kelvara\",", 0), 0u);

    r = cli({"open", "--json", "--folders", dir / "old.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["path"], root);
    EXPECT_EQ(j["allocated"], fixtures::allocatedSize(root));
    ASSERT_EQ(j["rows"].size(), 3u);  // the root, a and b
    for (const auto& row : j["rows"])
        EXPECT_EQ(row["allocated"], fixtures::allocatedSize(row["path"].get<std::string>()))
            << row["path"];

    // A week later: a grew, b went, c came.
    ASSERT_TRUE(fixtures::writeFile(root + "/a/one", 900000));
    ASSERT_TRUE(fixtures::removeTree(root + "/b"));
    ASSERT_TRUE(fixtures::writeFile(root + "/c/new", 20000));
    ASSERT_EQ(cli({"du", "--export", dir / "new.json", root}).status, 0);
    r = cli({"diff", "--json", dir / "old.json", dir / "new.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["rows"].size(), 4u);
    EXPECT_EQ(j["rows"][0]["path"], root + "/a");
    EXPECT_EQ(j["rows"][0]["state"], "kept");
    EXPECT_EQ(j["rows"][1]["path"], root + "/c");
    EXPECT_EQ(j["rows"][1]["state"], "new");
    EXPECT_EQ(j["rows"][3]["path"], root + "/b");
    EXPECT_EQ(j["rows"][3]["state"], "gone");
    EXPECT_EQ(j["growth"].get<std::int64_t>(),
              fixtures::allocatedSize(root) -
                  nlohmann::json::parse(cli({"open", "--json", dir / "old.json"}).out)["allocated"]
                      .get<std::int64_t>());
    // One folder down, with --all: only what changed.
    r = cli({"diff", "--json", "--all", dir / "old.json", dir / "new.json", "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["rows"][0]["path"], root + "/a/one");
}

TEST(CliScanFiles, UsageErrors) {
    TempDir dir;
    ASSERT_TRUE(fixtures::writeText(dir / "bad.json", "[1,2,{},[{\"name\":"));
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"du", "--export"}, 2},
        {{"du", "--export", dir / "x.json"}, 2},
        {{"du", "--export", dir / "x.json", dir.path(), dir.path()}, 2},
        {{"du", "--export", dir / "x.json", "--json", dir.path()}, 2},
        {{"du", "--export", dir / "x.json", dir / "missing"}, 1},
        {{"open"}, 2},
        {{"open", dir / "bad.json"}, 1},
        {{"open", dir / "missing.json"}, 1},
        {{"diff", dir / "bad.json"}, 2},
        {{"diff", "--what", "a", "b"}, 2},
    };
    for (const auto& [args, status] : cases) {
        auto r = cli(args);
        EXPECT_EQ(r.status, status) << args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

}  // namespace
}  // namespace kelvara
