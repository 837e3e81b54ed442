// SPDX-License-Identifier: GPL-3.0-or-later
// Scans as files, against ncdu and gdu themselves: Kelvara's export is what
// ncdu writes of the same tree, both tools open it with the same figures,
// and their exports open in Kelvara with the folder sizes the walker
// measures (or, for gdu, the sizes gdu itself shows for its file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <map>
#include <random>
#include <regex>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "scan/apparent_sizes.h"
#include "scan/ncdu_export.h"
#include "scan/ncdu_import.h"
#include "scan/scan_diff.h"
#include "scan/scan_tree_builder.h"
#include "scan/scanner.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

// --- trees --------------------------------------------------------------

void buildMixed(const std::string& top) {
    std::mt19937 rng(7);
    std::vector<std::string> dirs{top};
    for (int i = 0; i < 60; ++i) {
        std::string d = dirs[rng() % dirs.size()] + "/d" + std::to_string(i);
        ASSERT_TRUE(fixtures::makeDirs(d));
        dirs.push_back(d);
    }
    const std::size_t sizes[] = {0, 1, 4095, 4097, 70000};
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (int f = 0, n = static_cast<int>(rng() % 6); f < n; ++f)
            ASSERT_TRUE(fixtures::writeFile(dirs[i] + "/f" + std::to_string(f), sizes[rng() % 5]));
    ASSERT_TRUE(fixtures::writeSparse(dirs[1] + "/sparse", 5 * 1000 * 1000));
    // A chain deeper than any recursion should go.
    std::string deep = top + "/deep";
    for (int i = 0; i < 300; ++i) deep += "/x";
    ASSERT_TRUE(fixtures::makeDirs(deep));
    ASSERT_TRUE(fixtures::writeFile(deep + "/end", 5000));
}

void buildHostile(const std::string& top) {
    const std::vector<std::string> names = {"\xff\xfe-not-utf8", "\xc0\xaf",     "a\xed\xa0\x80",
                                            "q\"uote",           "back\\slash",  "new\nline",
                                            "tab\there",         "\x01\x1f\x7f", "ü日本語",
                                            "{\"name\":\"x\"}",  "],[",          " lead",
                                            "\\u0041",           "\b\f\r"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(fixtures::writeFile(top + "/" + names[i], 100 * i + 1));
        ASSERT_TRUE(fixtures::makeDirs(top + "/dir " + names[i]));
        ASSERT_TRUE(fixtures::writeFile(top + "/dir " + names[i] + "/" + names[i], 5000 * i));
    }
    ::symlink("/nowhere", (top + "/dangling").c_str());
    ::mkfifo((top + "/fifo").c_str(), 0644);
    // Hard links within one folder, where every tool counts them once.
    ASSERT_TRUE(fixtures::makeDirs(top + "/links"));
    ASSERT_TRUE(fixtures::writeFile(top + "/links/one", 20000));
    ASSERT_EQ(::link((top + "/links/one").c_str(), (top + "/links/two").c_str()), 0);
    ASSERT_TRUE(fixtures::makeDirs(top + "/empty"));
}

using Builder = void (*)(const std::string&);
const std::map<std::string, Builder> kTrees = {{"mixed", buildMixed}, {"hostile", buildHostile}};

// --- helpers ------------------------------------------------------------

std::string exportTree(const std::string& root, const std::string& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    NcduExport::Result r = NcduExport::write(root, fd, "kelvara", "test", 1700000000);
    ::close(fd);
    EXPECT_TRUE(r.written);
    return file;
}

ScanTree load(const std::string& file) {
    ScanTree t;
    NcduImport::Result r = NcduImport::readFile(file, t);
    EXPECT_TRUE(r.ok) << file << ": " << r.error;
    return t;
}

void run(const std::vector<std::string>& argv) {
    fixtures::ProgramResult r = fixtures::runProgram(argv);
    ASSERT_EQ(r.status, 0) << argv[0] << ": " << r.err;
}

// Every entry of a scan: path -> (allocated, apparent, flags without HardLink).
struct Seen {
    std::int64_t allocated, apparent;
    unsigned flags;
    bool operator==(const Seen&) const = default;
};
std::map<std::string, Seen> entries(const ScanTree& t, bool ownSizes) {
    std::map<std::string, Seen> out;
    for (ScanTree::Index i = 0; i < t.size(); ++i) {
        const ScanTree::Node& n = t.node(i);
        Seen s{n.allocated, n.apparent, static_cast<unsigned>(n.flags) & ~ScanTree::HardLink};
        if (ownSizes && t.isFolder(i)) s.allocated = s.apparent = 0;
        out[t.path(i)] = s;
    }
    return out;
}

// Every folder of a scan against the walker's own figure for it.
void expectFoldersAsWalked(const ScanTree& t, const std::string& root) {
    SizeStore store;
    ScanStats st = Scanner::scan(root, store);
    EXPECT_EQ(t.node(t.root()).allocated, st.bytes);
    std::size_t folders = 0, wrong = 0;
    for (ScanTree::Index i = 0; i < t.size(); ++i) {
        if (!t.isFolder(i)) continue;
        ++folders;
        auto walked = store.get(t.path(i));
        if (walked != t.node(i).allocated && ++wrong <= 5)
            ADD_FAILURE() << t.path(i) << ": " << t.node(i).allocated << " in the file, "
                          << walked.value_or(-1) << " walked";
    }
    EXPECT_EQ(folders, store.count());
}

// What `gdu -f FILE -n` shows: the root's children by name ("/name" for a
// folder), and with -s the total. Names holding a line break are left out.
std::map<std::string, std::int64_t> gduView(const std::string& file, bool apparent) {
    std::vector<std::string> argv = {"gdu", "-f", file, "-n", "-p", "--no-prefix"};
    if (apparent) argv.push_back("-a");
    fixtures::ProgramResult r = fixtures::runProgram(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::int64_t> out;
    static const std::regex line(R"(^\s*(\d+) (.*)$)");
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        std::smatch m;
        std::string l = r.out.substr(start, end - start);
        if (std::regex_match(l, m, line)) out[m[2]] = std::stoll(m[1]);
        start = end + 1;
    }
    argv.push_back("-s");
    r = fixtures::runProgram(argv);
    std::smatch m;
    std::string l = r.out.substr(0, r.out.find('\n'));
    static const std::regex total(R"(^\s*(\d+) .*$)");
    if (std::regex_match(l, m, total)) out["<total>"] = std::stoll(m[1]);
    return out;
}

// The same view from Kelvara's reading of the file.
void expectGduView(const ScanTree& t, const std::string& file) {
    for (bool apparent : {false, true}) {
        auto shown = gduView(file, apparent);
        ASSERT_TRUE(shown.count("<total>")) << file;
        EXPECT_EQ(shown["<total>"],
                  apparent ? t.node(t.root()).apparent : t.node(t.root()).allocated)
            << "total, apparent " << apparent;
        std::size_t compared = 0;
        for (ScanTree::Index c : t.children(t.root())) {
            std::string key = (t.isFolder(c) ? "/" : "") + std::string(t.name(c));
            auto it = shown.find(key);
            if (it == shown.end()) continue;
            ++compared;
            EXPECT_EQ(it->second, apparent ? t.node(c).apparent : t.node(c).allocated)
                << key << ", apparent " << apparent;
        }
        EXPECT_GE(compared, 3u);
    }
}

// --- tests --------------------------------------------------------------

TEST(NcduExport, StringsAreEscapedAsNcduEscapesThem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {"\xff\xfe\xc3", "\"\xff\xfe\xc3\""},
        {"ü/", "\"ü/\""},
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        NcduExport::appendString(out, in);
        EXPECT_EQ(out, want);
        ScanTree t;
        std::string doc = "[1,2,{},[{\"name\":" + out + "}]]";
        ASSERT_TRUE(NcduImport::parse(doc, t).ok) << doc;
        EXPECT_EQ(t.name(t.root()), in);
    }
}

// Kelvara's export and ncdu's of the same tree hold the same entries with
// the same sizes and marks.
TEST(NcduExport, HoldsWhatNcduWritesOfTheSameTree) {
    for (const auto& [name, build] : kTrees) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string root = dir / "t";
        ASSERT_TRUE(fixtures::makeDirs(root));
        build(root);
        run({"ncdu", "-x", "-o", dir / "ncdu.json", root});
        ScanTree ours = load(exportTree(root, dir / "k.json"));
        ScanTree theirs = load(dir / "ncdu.json");
        EXPECT_EQ(entries(ours, false), entries(theirs, false));
        EXPECT_GT(ours.size(), 20u);
        // A live walk into a tree holds the same as the file.
        ScanTree live;
        ASSERT_TRUE(ScanTreeBuilder::walk(root, live, 0));
        EXPECT_EQ(entries(live, false), entries(ours, false));
    }
}

// The table of round trips: each tree through each direction.
TEST(NcduRoundTrip, TotalsAndFolderSizesAgree) {
    for (const auto& [name, build] : kTrees) {
        TempDir dir;
        const std::string root = dir / "t";
        ASSERT_TRUE(fixtures::makeDirs(root));
        build(root);
        const std::string mine = exportTree(root, dir / "k.json");
        {
            SCOPED_TRACE(name + ": kelvara -> ncdu");
            // ncdu opens the file and writes it back unchanged.
            run({"ncdu", "-f", mine, "-o", dir / "again.json"});
            ScanTree back = load(dir / "again.json");
            EXPECT_EQ(entries(back, false), entries(load(mine), false));
            expectFoldersAsWalked(back, root);
        }
        {
            SCOPED_TRACE(name + ": kelvara -> gdu");
            expectGduView(load(mine), mine);
        }
        {
            SCOPED_TRACE(name + ": ncdu -> kelvara");
            run({"ncdu", "-x", "-o", dir / "n.json", root});
            ScanTree t = load(dir / "n.json");
            expectFoldersAsWalked(t, root);
            EXPECT_EQ(t.node(t.root()).apparent, load(mine).node(0).apparent);
        }
        {
            SCOPED_TRACE(name + ": gdu -> kelvara");
            run({"gdu", "-x", "-o", dir / "g.json", root});
            ScanTree t = load(dir / "g.json");
            expectGduView(t, dir / "g.json");
            EXPECT_EQ(t.size(), load(mine).size());
        }
        {
            SCOPED_TRACE(name + ": compressed");
            run({"gzip", "-k", mine});
            run({"zstd", "-q", "-k", mine});
            EXPECT_EQ(entries(load(mine + ".gz"), false), entries(load(mine), false));
            EXPECT_EQ(entries(load(mine + ".zst"), false), entries(load(mine), false));
        }
    }
}

// Every folder's apparent total against GNU du's (du -b: apparent sizes in
// bytes, hard links once, the folders' own lengths included).
TEST(ApparentSizes, EveryFolderAsDuCountsIt) {
    for (const auto& [name, build] : kTrees) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string root = dir / "t";
        ASSERT_TRUE(fixtures::makeDirs(root));
        build(root);
        SizeStore store;
        auto total = ApparentSizes::measure(root, store);
        ASSERT_TRUE(total);
        fixtures::ProgramResult du = fixtures::runProgram({"du", "-b", "-0", root});
        ASSERT_EQ(du.status, 0) << du.err;
        std::size_t folders = 0, start = 0;
        while (start < du.out.size()) {
            std::size_t end = du.out.find('\0', start);
            if (end == std::string::npos) end = du.out.size();
            const std::string line = du.out.substr(start, end - start);
            start = end + 1;
            const std::size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos);
            const std::string path = line.substr(tab + 1);
            EXPECT_EQ(store.get(path), std::stoll(line.substr(0, tab))) << path;
            ++folders;
        }
        EXPECT_EQ(folders, store.count());
        EXPECT_EQ(*total, store.get(root));
        // The same as the export's apparent sizes.
        EXPECT_EQ(*total, load(exportTree(root, dir / "k.json")).node(0).apparent);
    }
}

TEST(NcduImport, RejectsWhatIsNotAnExport) {
    const std::vector<std::string> bad = {
        "",
        "{}",
        "[2,0,{},[{\"name\":\"/\"}]]",
        "[1,2,{},{\"name\":\"/\"}]",
        "[1,2,{},[{\"asize\":1}]]",
        "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\"}",
        "[1,2,{},[{\"name\":\"/\"},[{\"name\":\"a\"}]",
        "[1,2,{},[{\"name\":\"/\"},{\"name\":\"a\\x\"}]]",
        "[1,2,{},[{\"name\":\"/\"} {\"name\":\"a\"}]]",
    };
    for (const std::string& text : bad) {
        ScanTree t;
        NcduImport::Result r = NcduImport::parse(text, t);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

// A file read block by block (plain and compressed) gives what the same
// text parsed whole gives, wherever the blocks end: names, escapes and
// numbers cut in two included.
TEST(NcduImport, ReadsFilesAcrossBlockBoundaries) {
    std::string doc = "[1,2,{\"progname\":\"t\"},\n[{\"name\":\"/r\",\"dsize\":4096}";
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        doc += ",\n{\"name\":\"name-\\u00e9\\n" + std::string(i % 37, 'x') + n +
               "\",\"asize\":" + n + ",\"dsize\":" + std::to_string(i * 3) + "}";
        if (i % 1000 == 999) doc += ",\n[{\"name\":\"d" + n + "\"},{\"name\":\"\\\"q\"}]";
    }
    doc += "]]\n";
    ASSERT_GT(doc.size(), 2u << 20);
    ScanTree whole;
    ASSERT_TRUE(NcduImport::parse(doc, whole).ok);
    TempDir dir;
    ASSERT_TRUE(fixtures::writeText(dir / "big.json", doc));
    run({"gzip", "-k", dir / "big.json"});
    run({"zstd", "-q", "-k", dir / "big.json"});
    const auto want = entries(whole, false);
    EXPECT_EQ(want.size(), 40000u + 80u + 1u);
    for (const char* file : {"big.json", "big.json.gz", "big.json.zst"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(entries(load(dir / file), false), want);
    }
}

TEST(NcduImport, SumsFoldersAndCountsHardLinksOnce) {
    const std::string doc = R"([1,2,{"progname":"x","timestamp":5,"extra":[1,{"a":[]}]},
[{"name":"/r","asize":10,"dsize":100,"dev":1,"unknown":{"k":[true,null,1.5e3]}},
 {"name":"f","asize":1,"dsize":1000},
 {"name":"h1","asize":2,"dsize":2000,"ino":9,"hlnkc":true,"nlink":2},
 [{"name":"sub","asize":20,"dsize":200},
  {"name":"h2","asize":2,"dsize":2000,"ino":9,"hlnkc":true,"nlink":2},
  {"name":"bad","read_error":true}],
 [{"name":"mnt","dev":2,"excluded":"othfs"}]]])";
    ScanTree t;
    ASSERT_TRUE(NcduImport::parse(doc, t).ok);
    EXPECT_EQ(t.header.progname, "x");
    EXPECT_EQ(t.header.timestamp, 5);
    EXPECT_EQ(t.node(t.root()).allocated, 100 + 1000 + 2000 + 200);
    EXPECT_EQ(t.node(t.root()).apparent, 10 + 1 + 2 + 20);
    ScanTree::Index sub = t.find("/r/sub");
    ASSERT_NE(sub, ScanTree::kNone);
    EXPECT_EQ(t.node(sub).allocated, 200);  // its link was met first above
    EXPECT_TRUE(t.node(t.find("/r/sub/bad")).flags & ScanTree::ReadError);
    EXPECT_TRUE(t.node(t.find("/r/mnt")).flags & ScanTree::Excluded);
    EXPECT_EQ(t.path(t.find("/r/sub/h2")), "/r/sub/h2");
}

TEST(ScanDiff, MarksGrowthNewAndGone) {
    const std::string older = R"([1,2,{},[{"name":"/old","dsize":0},
 [{"name":"keep","dsize":0},{"name":"a","dsize":100},{"name":"gone","dsize":50}],
 {"name":"shrinks","dsize":500},{"name":"was-file","dsize":10}]])";
    const std::string newer = R"([1,2,{},[{"name":"/new","dsize":0},
 [{"name":"keep","dsize":0},{"name":"a","dsize":300},{"name":"fresh","dsize":7}],
 {"name":"shrinks","dsize":100},[{"name":"was-file","dsize":4}]]])";
    ScanTree o, n;
    ASSERT_TRUE(NcduImport::parse(older, o).ok);
    ASSERT_TRUE(NcduImport::parse(newer, n).ok);
    ScanDiff d(o, n);
    auto rows = d.rows(n.root(), o.root());
    ASSERT_EQ(rows.size(), 4u);
    auto name = [&](const ScanDiff::Row& r) {
        return std::string(r.isGone() ? o.name(r.older) : n.name(r.newer));
    };
    EXPECT_EQ(name(rows[0]), "keep");
    EXPECT_EQ(rows[0].growth, 200 + 7 - 50);
    EXPECT_EQ(name(rows[1]), "was-file");  // a folder now: new
    EXPECT_TRUE(rows[1].isNew());
    EXPECT_EQ(name(rows[2]), "was-file");  // the file it was: gone
    EXPECT_TRUE(rows[2].isGone());
    EXPECT_EQ(rows[2].growth, -10);
    EXPECT_EQ(name(rows[3]), "shrinks");
    EXPECT_EQ(rows[3].growth, -400);
    auto keep = d.rows(rows[0].newer, rows[0].older);
    ASSERT_EQ(keep.size(), 3u);
    EXPECT_EQ(name(keep[0]), "a");
    EXPECT_EQ(keep[0].growth, 200);
    EXPECT_TRUE(keep[1].isNew());
    EXPECT_EQ(name(keep[1]), "fresh");
    EXPECT_TRUE(keep[2].isGone());
    EXPECT_EQ(keep[2].growth, -50);
}

}  // namespace
}  // namespace kelvara
