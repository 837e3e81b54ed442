// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli du and ls on real trees, checked against GNU du.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "fixtures/child_process.h"
#include "fixtures/shell_text.h"
#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

using CliRun = fixtures::ProgramResult;

// Runs kelvara-cli with the arguments (no shell), optionally as nobody, and
// collects both outputs.
CliRun runCli(const std::vector<std::string>& args, bool asNobody = false) {
    std::vector<std::string> argv{KELVARA_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return fixtures::runProgram(argv, {.asNobody = asNobody});
}

class CliEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = t_ / "root";
        ASSERT_TRUE(fixtures::makeDirs(root_));
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/a"));
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/a/b"));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/a/b/big", 300000));
        ASSERT_EQ(::link((root_ + "/a/b/big").c_str(), (root_ + "/hard").c_str()), 0);
        ASSERT_TRUE(fixtures::writeFile(root_ + "/a/small", 1));
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/\xff\xfe odd"));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/\xff\xfe odd/inside", 20000));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/caf\xc3\xa9 \"q\"", 7000));
        ASSERT_EQ(::symlink((root_ + "/a").c_str(), (root_ + "/link-to-a").c_str()), 0);
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/Thing.app"));
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/one"));
        ASSERT_FALSE(fixtures::makeChain(root_ + "/one", 0).empty());  // just a leaf file
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/chain"));
        ASSERT_FALSE(fixtures::makeChain(root_ + "/chain", 10000).empty());
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/closed"));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/closed/secret", 40000));
    }

    nlohmann::json duJson(const std::string& path, int workers) {
        std::vector<std::string> args{"du", "--json"};
        if (workers) {
            args.push_back("--workers");
            args.push_back(std::to_string(workers));
        }
        args.push_back(path);
        CliRun r = runCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }

    TempDir t_;
    std::string root_;
};

TEST_F(CliEngine, DuJsonEqualsGnuDuForEveryWorkerCount) {
    std::int64_t expected = fixtures::allocatedSize(root_);
    for (int w : {1, 2, 0}) {
        SCOPED_TRACE("workers " + std::to_string(w));
        nlohmann::json j = duJson(root_, w);
        ASSERT_TRUE(j.is_array());
        ASSERT_EQ(j.size(), 1u);
        EXPECT_EQ(j[0]["path"], root_);
        EXPECT_EQ(j[0]["bytes"].get<std::int64_t>(), expected);
        // big, small, inside, café, the link, leaf (one/), leaf (chain), secret.
        EXPECT_EQ(j[0]["files"], 8);
        // root, a, a/b, odd, Thing.app, one, chain and its 10,000 levels, closed.
        EXPECT_EQ(j[0]["dirs"], 1 + 2 + 1 + 1 + 1 + (1 + 10000) + 1);
        EXPECT_EQ(j[0]["unreadable"], 0);
    }
}

TEST_F(CliEngine, DuOfSeveralPathsAndAFileAndErrors) {
    CliRun r = runCli({"du", "--json", root_ + "/a", root_ + "/a/small", root_ + "/missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing"), std::string::npos);
    nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["bytes"].get<std::int64_t>(), fixtures::allocatedSize(root_ + "/a"));
    EXPECT_EQ(j[1]["bytes"].get<std::int64_t>(), fixtures::allocatedOf(root_ + "/a/small"));
    EXPECT_EQ(j[1]["files"], 1);
    EXPECT_EQ(j[1]["dirs"], 0);

    CliRun human = runCli({"du", root_ + "/a"});
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.out.rfind(std::to_string(fixtures::allocatedSize(root_ + "/a")) + "\t", 0), 0u)
        << human.out;
    EXPECT_TRUE(human.err.empty()) << "no progress when standard error is not a terminal";

    // Human output never prints raw bytes that are not text.
    CliRun odd = runCli({"du", root_ + "/\xff\xfe odd"});
    EXPECT_EQ(odd.out.find("\xff"), std::string::npos);
    EXPECT_NE(odd.out.find("\\xFF\\xFE odd"), std::string::npos) << odd.out;
}

TEST_F(CliEngine, BadArgumentsAreRefusedClearly) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"du"}, "no path given"},
        {{"du", "--json"}, "no path given"},
        {{"du", "--workers"}, "--workers needs a number"},
        {{"du", "--workers", "two", "/"}, "whole number"},
        {{"du", "--workers=-1", "/"}, "whole number"},
        {{"du", "--fast", "/"}, "unknown option '--fast'"},
        {{"ls"}, "no folder given"},
        {{"ls", "/", "/tmp"}, "one folder only"},
        {{"ls", "-l", "/"}, "unknown option '-l'"},
    };
    for (const Case& c : cases) {
        CliRun r = runCli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.size();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    CliRun notDir = runCli({"ls", root_ + "/a/small"});
    EXPECT_EQ(notDir.status, 1);
    EXPECT_NE(notDir.err.find("cannot list"), std::string::npos);
}

TEST_F(CliEngine, LsJsonShowsMeasuredRowsLargestFirst) {
    CliRun r = runCli({"ls", "--json", root_});
    ASSERT_EQ(r.status, 0) << r.err;
    // Names that are not UTF-8 come as \udcXX per byte (surrogateescape),
    // which nlohmann's parser refuses; check that row as text, then read the
    // rest with the odd row taken out.
    std::string odd = R"("name": "\udcff\udcfe odd")";
    ASSERT_NE(r.out.find(odd), std::string::npos) << r.out;
    std::string text = r.out;
    std::size_t start = text.rfind('{', text.find(odd));
    std::size_t end = text.find('}', start);
    std::string oddRow = text.substr(start, end - start + 1);
    EXPECT_NE(oddRow.find("\"size\": " +
                          std::to_string(fixtures::allocatedSize(root_ + "/\xff\xfe odd"))),
              std::string::npos)
        << oddRow;
    text.replace(start, end - start + 1, R"({"name": "odd", "size": -1})");
    nlohmann::json rows = nlohmann::json::parse(text);
    ASSERT_EQ(rows.size(), 9u);

    std::int64_t previous = INT64_MAX;
    for (const auto& row : rows) {
        if (row["name"] == "odd") continue;
        std::string name = row["name"];
        std::string path = row["path"];
        SCOPED_TRACE(name);
        EXPECT_EQ(path, root_ + "/" + name);
        ASSERT_TRUE(row["size"].is_number());
        std::int64_t size = row["size"];
        EXPECT_LE(size, previous);  // largest first
        previous = size;
        if (row["isDir"] == true)
            EXPECT_EQ(size, fixtures::allocatedSize(path));
        else
            EXPECT_EQ(size, fixtures::allocatedOf(path));
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(row["modified"].get<std::int64_t>(), st.st_mtim.tv_sec);
        EXPECT_EQ(row["isSymlink"], name == "link-to-a");
        EXPECT_EQ(row["isPackage"], name == "Thing.app");
    }
    // The hard link is counted in its own row and inside a/ (measured on its own).
    auto find = [&](const std::string& n) {
        for (const auto& row : rows)
            if (row["name"] == n) return row;
        return nlohmann::json();
    };
    EXPECT_EQ(find("caf\xc3\xa9 \"q\"")["isDir"], false);
    EXPECT_EQ(find("chain")["size"].get<std::int64_t>(), fixtures::allocatedSize(root_ + "/chain"));
    EXPECT_EQ(find("link-to-a")["isDir"], false);
}

TEST_F(CliEngine, NonUtf8PathsRoundTripThroughTheJson) {
    if (fixtures::runProgram({"sh", "-c", "command -v python3"}).out.empty())
        GTEST_SKIP() << "python3 is not installed; the escape form is checked elsewhere";
    CliRun r = runCli({"ls", "--json", root_});
    ASSERT_EQ(r.status, 0);
    std::string script = t_ / "check.py";
    {
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(
            "import json, os, sys\n"
            "rows = json.load(sys.stdin)\n"
            "names = sorted(os.fsencode(r['name']) for r in rows)\n"
            "disk = sorted(os.listdir(os.fsencode(sys.argv[1])))\n"
            "sys.exit(0 if names == disk else 1)\n",
            f);
        std::fclose(f);
    }
    fixtures::ProgramOptions withInput;
    withInput.input = r.out;
    EXPECT_EQ(fixtures::runProgram({"python3", script, root_}, withInput).status, 0)
        << "the names decoded from the JSON differ from the folder's own";
}

TEST_F(CliEngine, UnreadableFoldersAsNobodyAndATmpfsBelowTheRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount and to switch to nobody";
    std::string mnt = root_ + "/mnt";
    ASSERT_TRUE(fixtures::makeDirs(mnt));
    bool mounted = ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m") == 0;
    if (mounted) {
        ASSERT_TRUE(fixtures::writeFile(mnt + "/in-tmpfs", 100000));
    }
    ASSERT_TRUE(fixtures::chownTree(t_.path(), fixtures::kNobodyUid, fixtures::kNobodyGid));
    ASSERT_EQ(::chmod((root_ + "/closed").c_str(), 0), 0);
    std::int64_t mountOwn = mounted ? fixtures::allocatedOf(mnt) : 0;
    // du as nobody too, so that it meets the same closed folder.
    std::string duOut = fixtures::runProgram({"du", "-sxB1", root_}, {.asNobody = true}).out;
    ASSERT_FALSE(duOut.empty()) << "du as nobody printed nothing";
    std::int64_t expected = std::strtoll(duOut.c_str(), nullptr, 10) + mountOwn;
    for (const char* w : {"1", "2", "0"}) {
        SCOPED_TRACE(std::string("workers ") + w);
        CliRun r = runCli({"du", "--json", "--workers", w, root_}, true);
        ASSERT_EQ(r.status, 0) << r.err;
        nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j[0]["bytes"].get<std::int64_t>(), expected);
        EXPECT_EQ(j[0]["unreadable"], 1);
        EXPECT_EQ(j[0]["files"], 7);  // the secret is not seen, nor the tmpfs file
    }
    if (mounted)
        ::umount2(mnt.c_str(), MNT_DETACH);
    else
        ADD_FAILURE() << "tmpfs could not be mounted (" << std::strerror(errno) << ")";
}

TEST_F(CliEngine, ProgressShowsOnATerminalOnly) {
    if (fixtures::runProgram({"sh", "-c", "command -v script"}).out.empty())
        GTEST_SKIP() << "script(1) is not installed to give the command a terminal";
    // script runs the command on a pseudo-terminal: progress lines appear,
    // each one erasing the last, and the result line stays.
    std::string out = fixtures::runProgram({"script", "-qec",
                                            std::string(KELVARA_CLI) + " du " +
                                                fixtures::shellWord(root_ + "/chain"),
                                            "/dev/null"})
                          .out;
    EXPECT_NE(out.find("\r\033[K"), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(fixtures::allocatedSize(root_ + "/chain")) + "\t"),
              std::string::npos);
    CliRun plain = runCli({"du", root_ + "/chain"});
    EXPECT_EQ(plain.err.find("\033"), std::string::npos);
    EXPECT_EQ(plain.out.find("\033"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
