#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "catalog/catalog.h"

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
    int status = 0;
    auto out = runCli("HOME=/Users/a TMPDIR=/var/folders/xy/abc/T/", "catalog --json", &status);
    ASSERT_EQ(status, 0);
    auto doc = nlohmann::json::parse(out);
    auto table = Catalog::build("/Users/a", "/var/folders/xy/abc");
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
    int status = 0;
    auto out = runCli("HOME=/Users/a", "catalog", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("user_caches"), std::string::npos);
    EXPECT_NE(out.find("/Users/a/Library/Caches"), std::string::npos);
    runCli("", "catalog --bogus 2>/dev/null", &status);
    EXPECT_NE(status, 0);
    runCli("", "no-such-command 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}
