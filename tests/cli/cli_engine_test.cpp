// kelvara-cli du and ls on real trees, checked against GNU du.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "scan/scan_fixture.h"

namespace kelvara {
namespace {

using test::TempDir;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs kelvara-cli with the arguments (no shell), optionally as another
// user, and collects both outputs.
CliRun runCli(const std::vector<std::string>& args, uid_t asUser = 0) {
    int out[2], err[2];
    CliRun r;
    if (::pipe(out) != 0 || ::pipe(err) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        if (asUser != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(asUser, asUser, asUser) != 0 ||
             ::setresuid(asUser, asUser, asUser) != 0))
            ::_exit(90);
        std::vector<char*> argv{const_cast<char*>(KELVARA_CLI)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(KELVARA_CLI, argv.data());
        ::_exit(91);
    }
    ::close(out[1]);
    ::close(err[1]);
    // Standard error is small; read it after standard output.
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, n);
    while ((n = ::read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, n);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = t_ / "root";
        test::mkdirOrDie(root_);
        test::mkdirOrDie(root_ + "/a");
        test::mkdirOrDie(root_ + "/a/b");
        test::writeFile(root_ + "/a/b/big", 300000);
        ASSERT_EQ(::link((root_ + "/a/b/big").c_str(), (root_ + "/hard").c_str()), 0);
        test::writeFile(root_ + "/a/small", 1);
        test::mkdirOrDie(root_ + "/\xff\xfe odd");
        test::writeFile(root_ + "/\xff\xfe odd/inside", 20000);
        test::writeFile(root_ + "/caf\xc3\xa9 \"q\"", 7000);
        ASSERT_EQ(::symlink((root_ + "/a").c_str(), (root_ + "/link-to-a").c_str()), 0);
        test::mkdirOrDie(root_ + "/Thing.app");
        test::mkdirOrDie(root_ + "/one");
        test::makeChain(root_ + "/one", 0);  // just a leaf file
        test::mkdirOrDie(root_ + "/chain");
        test::makeChain(root_ + "/chain", 10000);
        test::mkdirOrDie(root_ + "/closed");
        test::writeFile(root_ + "/closed/secret", 40000);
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
    std::int64_t expected = test::duTotal(root_);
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
    EXPECT_EQ(j[0]["bytes"].get<std::int64_t>(), test::duTotal(root_ + "/a"));
    EXPECT_EQ(j[1]["bytes"].get<std::int64_t>(), test::allocatedOf(root_ + "/a/small"));
    EXPECT_EQ(j[1]["files"], 1);
    EXPECT_EQ(j[1]["dirs"], 0);

    CliRun human = runCli({"du", root_ + "/a"});
    EXPECT_EQ(human.status, 0);
    EXPECT_EQ(human.out.rfind(std::to_string(test::duTotal(root_ + "/a")) + "\t", 0), 0u)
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
    EXPECT_NE(oddRow.find("\"size\": " + std::to_string(test::duTotal(root_ + "/\xff\xfe odd"))),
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
            EXPECT_EQ(size, test::duTotal(path));
        else
            EXPECT_EQ(size, test::allocatedOf(path));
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
    EXPECT_EQ(find("chain")["size"].get<std::int64_t>(), test::duTotal(root_ + "/chain"));
    EXPECT_EQ(find("link-to-a")["isDir"], false);
}

TEST_F(CliEngine, NonUtf8PathsRoundTripThroughTheJson) {
    std::string py = test::capture("command -v python3");
    if (py.empty())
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
    std::string json = t_ / "ls.json";
    {
        FILE* f = std::fopen(json.c_str(), "w");
        std::fwrite(r.out.data(), 1, r.out.size(), f);
        std::fclose(f);
    }
    int status = -1;
    test::capture("python3 " + test::shellQuote(script) + " " + test::shellQuote(root_) + " < " +
                      test::shellQuote(json),
                  &status);
    EXPECT_EQ(status, 0) << "the names decoded from the JSON differ from the folder's own";
}

TEST_F(CliEngine, UnreadableFoldersAsNobodyAndATmpfsBelowTheRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount and to switch to nobody";
    std::string mnt = root_ + "/mnt";
    test::mkdirOrDie(mnt);
    bool mounted = ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=4m") == 0;
    if (mounted) test::writeFile(mnt + "/in-tmpfs", 100000);
    std::string cmd = "chown -R 65534:65534 " + test::shellQuote(t_.path()) + " && chmod 000 " +
                      test::shellQuote(root_ + "/closed");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::int64_t mountOwn = mounted ? test::allocatedOf(mnt) : 0;
    // du as nobody too, so that it meets the same closed folder.
    std::string duOut =
        test::capture("setpriv --reuid=65534 --regid=65534 --clear-groups du -sxB1 " +
                      test::shellQuote(root_) + " 2>/dev/null");
    ASSERT_FALSE(duOut.empty()) << "setpriv is needed to run du as nobody";
    std::int64_t expected = std::strtoll(duOut.c_str(), nullptr, 10) + mountOwn;
    for (const char* w : {"1", "2", "0"}) {
        SCOPED_TRACE(std::string("workers ") + w);
        CliRun r = runCli({"du", "--json", "--workers", w, root_}, 65534);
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
    if (test::capture("command -v script").empty())
        GTEST_SKIP() << "script(1) is not installed to give the command a terminal";
    // script runs the command on a pseudo-terminal: progress lines appear,
    // each one erasing the last, and the result line stays.
    std::string out = test::capture(
        "script -qec " +
        test::shellQuote(std::string(KELVARA_CLI) + " du " + test::shellQuote(root_ + "/chain")) +
        " /dev/null");
    EXPECT_NE(out.find("\r\033[K"), std::string::npos) << out;
    EXPECT_NE(out.find(std::to_string(test::duTotal(root_ + "/chain")) + "\t"), std::string::npos);
    CliRun plain = runCli({"du", root_ + "/chain"});
    EXPECT_EQ(plain.err.find("\033"), std::string::npos);
    EXPECT_EQ(plain.out.find("\033"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
