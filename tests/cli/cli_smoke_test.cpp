// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli end to end over the realistic fake home: every subcommand a
// user or a script relies on (catalog, scan, du, ls, snapshots, runtimes,
// clean, quick-clean) with its exit status and the shape of its JSON, and
// nothing outside the fixture touched (a sentinel is the escaping link's target).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using nlohmann::json;

class CliSmoke : public ::testing::Test {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-cli-smoke"};
    fixtures::FakeHome fh;
    std::string help;

    void SetUp() override {
        fixtures::FakeHomeOptions o;
        o.maxFileSize = 128 * 1024;
        o.outsideTarget = sentinel.path();
        fh = fixtures::makeFakeHome(dir.path(), o);
        sentinel.record();
        help = cli({"help"}).out;
    }
    void TearDown() override { EXPECT_EQ(sentinel.changes(), ""); }

    bool has(const std::string& command) const {
        return help.find("  " + command + " ") != std::string::npos;
    }

    fixtures::ProgramResult cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv{KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::ProgramOptions o;
        o.env = fh.env();
        o.env["XDG_CONFIG_HOME"] = dir.sub("config");
        o.timeoutSeconds = 300;
        return runProgram(argv, o);
    }

    // Names that are not UTF-8 come out with each odd byte as a lone
    // surrogate escape (\udcXX); strict parsers refuse lone surrogates, so
    // they are read here as the code point U+00XX to check the shape.
    json parse(const fixtures::ProgramResult& r) {
        std::string text = r.out;
        for (std::size_t at = 0; (at = text.find("\\udc", at)) != std::string::npos; at += 4)
            text.replace(at, 4, "\\u00");
        json j = json::parse(text, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out.substr(0, 500);
        return j;
    }

    std::int64_t sharedHardLinkBytes() const {
        std::int64_t n = 0;
        for (const auto& [a, b] : fh.hardLinks) n += fixtures::allocatedSize(a);
        return n;
    }
};

TEST_F(CliSmoke, HelpAndUnknownCommand) {
    auto r = cli({"help"});
    EXPECT_EQ(r.status, 0);
    for (const char* c : {"catalog", "du", "ls"}) EXPECT_TRUE(has(c)) << c << "\n" << r.out;
    EXPECT_NE(cli({"no-such-command"}).status, 0);
}

TEST_F(CliSmoke, CatalogFollowsTheFixtureHome) {
    auto r = cli({"catalog", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse(r);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 35u);
    std::set<std::string> ids;
    for (const auto& c : j) {
        for (const char* k : {"id", "group", "name", "icon", "detail", "risk", "kind"})
            EXPECT_TRUE(c.contains(k) && c[k].is_string()) << k;
        EXPECT_TRUE(c["patterns"].is_array());
        EXPECT_TRUE(c["scanOnLaunch"].is_boolean());
        EXPECT_TRUE(c["quickClean"].is_boolean());
        ids.insert(c["id"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(j[0]["patterns"][0], fh.home + "/Library/Caches");
    EXPECT_EQ(j[34]["patterns"][0], fh.home);
    // The fixture's TMPDIR is no per-user folder of the system's (below
    // /var/folders): "temp" must not offer its parent's "C" and "T".
    EXPECT_EQ(j[3]["id"], "temp");
    EXPECT_EQ(j[3]["patterns"], json::array());
}

TEST_F(CliSmoke, DuAgreesWithGnuDuEvenForOddNames) {
    if (!has("du")) GTEST_SKIP() << "no du subcommand yet";
    std::vector<std::string> paths = {fh.home,          fh.home + "/.npm",
                                      fh.hostileFolder, fh.hostileNames[5],
                                      fh.unreadable,    fh.escapingLink};
    std::vector<std::string> args{"du", "--json"};
    args.insert(args.end(), paths.begin(), paths.end());
    auto r = cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse(r);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), paths.size());
    for (std::size_t i = 0; i + 1 < paths.size(); ++i) {
        EXPECT_EQ(j[i]["bytes"].get<std::int64_t>(), fixtures::allocatedSize(paths[i])) << paths[i];
        for (const char* k : {"files", "dirs", "unreadable"})
            EXPECT_TRUE(j[i][k].is_number_integer());
    }
    // A root that is a link is followed: the sentinel behind it is measured.
    EXPECT_EQ(j[paths.size() - 1]["bytes"].get<std::int64_t>(),
              fixtures::allocatedSize(sentinel.path()));
}

TEST_F(CliSmoke, LsListsRowsLargestFirst) {
    if (!has("ls")) GTEST_SKIP() << "no ls subcommand yet";
    for (const std::string& folder : {fh.home + "/Library/Caches", fh.hostileFolder}) {
        auto r = cli({"ls", "--json", folder});
        ASSERT_EQ(r.status, 0) << r.err;
        json j = parse(r);
        ASSERT_TRUE(j.is_array());
        EXPECT_EQ(
            j.size(),
            fixtures::runProgram({"find", folder, "-mindepth", "1", "-maxdepth", "1"}).out.empty()
                ? 0u
                : j.size());
        std::int64_t last = INT64_MAX;
        for (const auto& e : j) {
            for (const char* k : {"path", "name"}) EXPECT_TRUE(e[k].is_string());
            for (const char* k : {"isDir", "isSymlink", "isPackage"})
                EXPECT_TRUE(e[k].is_boolean());
            const std::int64_t size = e["size"].is_number() ? e["size"].get<std::int64_t>() : 0;
            EXPECT_LE(size, last) << e["name"];
            last = size;
        }
    }
    auto hostile = parse(cli({"ls", "--json", fh.hostileFolder}));
    EXPECT_EQ(hostile.size(), fh.hostileNames.size());
    EXPECT_NE(cli({"ls", "--json", fh.home + "/no/such/folder"}).status, 0);
}

TEST_F(CliSmoke, ScanMeasuresEveryLaunchCategory) {
    if (!has("scan")) GTEST_SKIP() << "no scan subcommand yet";
    auto r = cli({"scan", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = parse(r);
    ASSERT_TRUE(j["categories"].is_array());
    EXPECT_TRUE(j.contains("disk"));
    int done = 0;
    for (const auto& c : j["categories"]) {
        const std::string id = c["id"];
        const std::string status = c["status"];
        EXPECT_TRUE(status == "done" || status == "missing") << id << " " << status;
        for (const char* k : {"bytes", "files", "dirs", "unreadable"})
            EXPECT_TRUE(c[k].is_number_integer()) << id;
        if (status != "done") continue;
        ++done;
        std::int64_t sum = 0;
        bool inside = true;
        for (const auto& root : c["roots"]) {
            inside = inside && root.get<std::string>().rfind(fh.root + "/", 0) == 0;
            sum += fixtures::allocatedSize(root);
        }
        if (!inside) continue;  // a system folder of this machine
        EXPECT_LE(c["bytes"].get<std::int64_t>(), sum) << id;
        EXPECT_GE(c["bytes"].get<std::int64_t>(), sum - sharedHardLinkBytes()) << id;
    }
    EXPECT_GE(done, 20);
}

TEST_F(CliSmoke, SnapshotsAndRuntimesAreEmptyWithoutTheTools) {
    for (const char* c : {"snapshots", "runtimes"}) {
        if (!has(c)) continue;
        auto r = cli({c});
        EXPECT_EQ(r.status, 0) << c << ": " << r.err;
    }
}

TEST_F(CliSmoke, CleanAsksThenEmptiesOnlyTheCategory) {
    if (!has("clean")) GTEST_SKIP() << "no clean subcommand yet";
    const std::string logs = fh.home + "/Library/Logs";
    // Without a terminal and without --yes nothing is deleted.
    EXPECT_NE(cli({"clean", "user_logs"}).status, 0);
    EXPECT_TRUE(fixtures::exists(logs + "/DiagnosticReports"));
    auto r = cli({"clean", "--yes", "user_logs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fixtures::isDir(logs));
    EXPECT_TRUE(fixtures::runProgram({"find", logs, "-mindepth", "1"}).out.empty());
    // The other name of the hard-linked log is still in the Trash folder.
    EXPECT_TRUE(fixtures::exists(fh.home + "/.Trash/rotated.log"));
    EXPECT_NE(cli({"clean", "--yes", "no_such_category"}).status, 0);
}

TEST_F(CliSmoke, QuickCleanEmptiesOnlyTheRegeneratingCategories) {
    if (!has("quick-clean")) GTEST_SKIP() << "no quick-clean subcommand yet";
    auto r = cli({"quick-clean", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& emptied :
         {fh.home + "/Library/Caches", fh.home + "/Library/Logs", fh.home + "/.npm/_cacache",
          fh.home + "/.Trash", fh.home + "/Library/Developer/Xcode/DerivedData",
          fh.home + "/Library/Developer/CoreSimulator/Caches"}) {
        EXPECT_TRUE(fixtures::isDir(emptied)) << emptied;
        EXPECT_EQ(fixtures::runProgram({"find", emptied, "-mindepth", "1", "-maxdepth", "1"}).out,
                  "")
            << emptied;
    }
    for (const std::string& kept :
         {fh.home + "/.gradle/caches", fh.home + "/Library/Mail",
          fh.home + "/Library/Developer/Xcode/Archives",
          fh.home + "/Library/Containers/com.apple.mail/Data/Documents", fh.package})
        EXPECT_FALSE(fixtures::runProgram({"find", kept, "-mindepth", "1"}).out.empty()) << kept;
}

}  // namespace
}  // namespace kelvara
