// SPDX-License-Identifier: GPL-3.0-or-later
// Every JSON output of kelvara-cli keeps path bytes: with a home whose name is
// not UTF-8, each string decodes (surrogateescape) to exactly the bytes on
// disk, and paths are absolute whatever the argument was.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using nlohmann::json;

// U+10FFFD, a private-use code point no fixture name holds, marks a byte.
constexpr std::string_view kMark = "\xF4\x8F\xBF\xBD";

// Strict parsers refuse lone surrogates, so each \udcXX escape is first
// written as the mark and U+00XX, and after parsing every string has the
// pair turned back into the byte XX, as Python's os.fsencode would.
std::string restoreBytes(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, kMark.size(), kMark) == 0 && i + kMark.size() + 1 < s.size()) {
            const auto lead = static_cast<unsigned char>(s[i + kMark.size()]);
            const auto next = static_cast<unsigned char>(s[i + kMark.size() + 1]);
            out += static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
            i += kMark.size() + 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

void restoreAll(json& j) {
    if (j.is_string()) {
        j = restoreBytes(j.get<std::string>());
    } else if (j.is_array() || j.is_object()) {
        for (auto& v : j) restoreAll(v);
    }
}

json parseSurrogateEscaped(const std::string& text) {
    std::string rewritten;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            rewritten += "\\\\";
            ++i;
        } else if (text.compare(i, 4, "\\udc") == 0 && i + 6 <= text.size()) {
            rewritten += "\\udbff\\udffd\\u00" + text.substr(i + 4, 2);
            i += 5;
        } else {
            rewritten += text[i];
        }
    }
    json j = json::parse(rewritten, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text.substr(0, 400);
    restoreAll(j);
    return j;
}

class CliJson : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-cli-json"};
    std::string root;
    fixtures::FakeHome fake;
    std::string help;

    void SetUp() override {
        // The whole fixture lies below a folder whose name is not UTF-8, so
        // every path any command prints holds those bytes.
        root = dir.sub("odd \xFF\xFE \xE6\x97 end");
        ASSERT_TRUE(fixtures::makeDirs(root));
        fixtures::FakeHomeOptions o;
        o.maxFileSize = 64 * 1024;
        fake = fixtures::makeFakeHome(root, o);
        help = cli({"help"}).out;
    }

    fixtures::ProgramResult cli(const std::vector<std::string>& args,
                                const std::string& workingDir = "") {
        std::vector<std::string> argv{KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::ProgramOptions o;
        o.env = fake.env();
        o.env["XDG_CONFIG_HOME"] = dir.sub("config");
        o.timeoutSeconds = 300;
        o.workingDir = workingDir;
        return fixtures::runProgram(argv, o);
    }

    json run(const std::vector<std::string>& args, const std::string& workingDir = "") {
        const auto r = cli(args, workingDir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("\xEF\xBF\xBD"), std::string::npos) << "a byte became U+FFFD";
        return parseSurrogateEscaped(r.out);
    }
};

// Counts the strings naming a path of the fixture; with `onDisk` each must
// exist under exactly the decoded bytes (catalog patterns need not).
void expectFixturePaths(const json& j, const std::string& root, bool onDisk, int* seen) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s.rfind(root + "/", 0) == 0) {
            ++*seen;
            if (onDisk) {
                EXPECT_TRUE(fixtures::exists(s)) << s;
            }
        }
    } else if (j.is_array() || j.is_object()) {
        for (const auto& v : j) expectFixturePaths(v, root, onDisk, seen);
    }
}

TEST_F(CliJson, EveryCommandWritesTheExactBytesOfItsPaths) {
    std::vector<std::vector<std::string>> commands = {
        {"catalog", "--json"},
        {"du", "--json", fake.home, fake.hostileFolder},
        {"ls", "--json", fake.hostileFolder},
        {"ls", "--json", fake.home},
    };
    if (help.find("scan [--json]") != std::string::npos)
        commands.push_back({"scan", "--json", "user_caches", "user_logs", "explore_home"});
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const json j = run(args);
        int seen = 0;
        expectFixturePaths(j, root, args[0] != "catalog", &seen);
        EXPECT_GT(seen, 0) << "no path of the fixture in the output";
    }
    // The names of the hostile folder come back as the folder's own bytes.
    std::set<std::string> names, onDisk;
    for (const auto& row : run({"ls", "--json", fake.hostileFolder})) {
        names.insert(row["name"].get<std::string>());
        EXPECT_EQ(row["path"].get<std::string>(),
                  fake.hostileFolder + "/" + row["name"].get<std::string>());
    }
    for (const auto& p : fake.hostileNames)
        if (p.rfind(fake.hostileFolder + "/", 0) == 0 &&
            p.find('/', fake.hostileFolder.size() + 1) == std::string::npos)
            onDisk.insert(p.substr(fake.hostileFolder.size() + 1));
    EXPECT_EQ(names, onDisk);
    // The catalog and the scan name the home by its bytes.
    const json catalog = run({"catalog", "--json"});
    EXPECT_EQ(catalog[0]["patterns"][0].get<std::string>(), fake.home + "/Library/Caches");
    if (help.find("scan [--json]") != std::string::npos) {
        const json scan = run({"scan", "--json", "explore_home"});
        ASSERT_EQ(scan["categories"][0]["roots"].size(), 1u);
        EXPECT_EQ(scan["categories"][0]["roots"][0].get<std::string>(), fake.home);
    }
}

TEST_F(CliJson, LsOfARelativePathPrintsAbsolutePaths) {
    const json rows = run({"ls", "--json", "Library/Caches"}, fake.home);
    ASSERT_TRUE(rows.is_array());
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        EXPECT_EQ(row["path"].get<std::string>(),
                  fake.home + "/Library/Caches/" + row["name"].get<std::string>());
    // (Compared as paths: a failing comparison of whole documents could not
    // print them, they are not UTF-8.)
    auto pathsOf = [](const json& list) {
        std::vector<std::string> out;
        for (const auto& row : list) out.push_back(row["path"].get<std::string>());
        return out;
    };
    EXPECT_EQ(pathsOf(run({"ls", "--json", "./Library//Caches/"}, fake.home)), pathsOf(rows));
}

}  // namespace
}  // namespace kelvara
