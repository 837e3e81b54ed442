// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "catalog/catalog.h"
#include "fixtures/temp_dir.h"

using namespace kelvara;

namespace {
std::string runCli(const std::string& env, const std::string& args, int* status) {
    std::string cmd = env + " '" KELVARA_CLI "' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    *status = pclose(p);
    return out;
}
}  // namespace

TEST(CliCatalog, JsonMatchesTheTableForAnyHome) {
    fixtures::TempDir home;
    int status = 0;
    auto out =
        runCli("KELVARA_PLATFORM=macos HOME=" + home.path() + " TMPDIR=/var/folders/xy/abc/T/",
               "catalog --json", &status);
    ASSERT_EQ(status, 0);
    auto doc = nlohmann::json::parse(out);
    auto table = Catalog::build(home.path(), "/var/folders/xy/abc");
    ASSERT_EQ(doc.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = doc[i];
        const auto& c = table[i];
        EXPECT_EQ(row.size(), 10u);
        EXPECT_EQ(row["id"], c.id);
        EXPECT_EQ(row["group"], c.group);
        EXPECT_EQ(row["name"], c.name);
        EXPECT_EQ(row["icon"], c.icon);
        EXPECT_EQ(row["detail"], c.detail);
        EXPECT_EQ(row["risk"], Catalog::riskName(c.risk));
        EXPECT_EQ(row["kind"], Catalog::kindName(c.kind));
        EXPECT_EQ(row["patterns"].get<std::vector<std::string>>(), c.patterns);
        EXPECT_EQ(row["scanOnLaunch"], c.scanOnLaunch);
        EXPECT_EQ(row["quickClean"], c.quickClean);
    }
    EXPECT_EQ(doc[3]["patterns"][0], "/var/folders/xy/abc/C");
}

TEST(CliCatalog, TableAndBadArguments) {
    fixtures::TempDir home;
    int status = 0;
    auto out = runCli("KELVARA_PLATFORM=macos HOME=" + home.path(), "catalog", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("user_caches"), std::string::npos);
    EXPECT_NE(out.find(home.path() + "/Library/Caches"), std::string::npos);
    runCli("", "catalog --bogus 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    runCli("", "no-such-command 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

// The macOS flavour prints the table exactly as the program always has:
// macos_catalog.json is the output from before the Linux flavour existed,
// with the home folder written as @HOME@.
TEST(CliCatalog, MacosFlavourPrintsTheTableUnchanged) {
    std::ifstream in(KELVARA_SOURCE_DIR "/tests/cli/macos_catalog.json", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream golden;
    golden << in.rdbuf();
    fixtures::TempDir home;
    std::string expected = golden.str();
    for (std::size_t at = 0; (at = expected.find("@HOME@", at)) != std::string::npos;
         at += home.path().size())
        expected.replace(at, 6, home.path());
    int status = 0;
    const std::string out =
        runCli("KELVARA_PLATFORM=macos HOME=" + home.path() + " TMPDIR=/var/folders/xy/abc/T/",
               "catalog --json", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, expected);
}

// The flavour follows KELVARA_PLATFORM: the Linux table is a different one,
// and an unknown value leaves the built-in choice (Linux on this machine).
TEST(CliCatalog, FlavourFollowsTheEnvironment) {
    fixtures::TempDir home;
    auto ids = [&](const std::string& env) {
        int status = 0;
        auto doc = nlohmann::json::parse(
            runCli(env + " HOME=" + home.path(), "catalog --json 2>/dev/null", &status));
        EXPECT_EQ(status, 0) << env;
        std::vector<std::string> out;
        for (const auto& row : doc) out.push_back(row["id"]);
        return out;
    };
    std::vector<std::string> mac, lin;
    for (const auto& c : Catalog::build("/h", "/t")) mac.push_back(c.id);
    for (const auto& c : Catalog::buildLinux({.home = "/h"})) lin.push_back(c.id);
    EXPECT_EQ(ids("KELVARA_PLATFORM=macos"), mac);
    EXPECT_EQ(ids("KELVARA_PLATFORM=linux"), lin);
#ifndef __APPLE__
    EXPECT_EQ(ids("KELVARA_PLATFORM=beos"), lin);
#endif
}
