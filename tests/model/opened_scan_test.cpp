// SPDX-License-Identifier: GPL-3.0-or-later
// Scans opened from files: a read-only category whose rows come from the
// file, never from the disk (even where its paths are this machine's), in
// the chosen size, with deletion refused.
#include <QSignalSpy>

#include <sys/stat.h>

#include "fixtures/temp_dir.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;
using Status = CategoryState::Status;

std::vector<std::string> names(const std::vector<Entry>& rows) {
    std::vector<std::string> out;
    for (const auto& e : rows) out.push_back(e.name);
    return out;
}

class OpenedScanTest : public ModelTest {
  protected:
    std::string live, file;

    void SetUp() override {
        ModelTest::SetUp();
        // The scan is of a folder that exists here too, with other contents:
        // what shows must be the file's.
        live = home + "/Scanned";
        ASSERT_TRUE(writeFile(live + "/local-only", 5000));
        categories = {folderCategory("one", {live})};
        file = home + "/scan.json";
        ASSERT_TRUE(writeText(
            file,
            "[1,2,{\"progname\":\"ncdu\",\"progver\":\"1.18\",\"timestamp\":1700000000},\n"
            "[{\"name\":\"" +
                live +
                "\",\"asize\":10,\"dsize\":4096,\"dev\":1},\n"
                "{\"name\":\"sparse\",\"asize\":900000,\"dsize\":4096},\n"
                "[{\"name\":\"big\",\"asize\":4096,\"dsize\":4096},\n"
                " {\"name\":\"data\",\"asize\":1000,\"dsize\":500000},\n"
                " {\"name\":\"bad\\u0001\\u00ff\",\"asize\":7,\"dsize\":4096}],\n"
                "{\"name\":\"local-only\",\"asize\":1,\"dsize\":8192}]]\n"));
    }
};

TEST_F(OpenedScanTest, OpensAsAReadOnlyCategoryBrowsedFromTheFile) {
    AppModel& m = makeModel();
    m.openScanFile(file);
    ASSERT_TRUE(waitIdle());
    const std::string id = "scanfile:" + file;
    ASSERT_TRUE(m.isOpenedScan(id));
    EXPECT_EQ(m.selectedID(), std::optional<std::string>(id));
    const CleanCategory& c = m.categories().back();
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.group, m.profile().explorationGroup);
    EXPECT_EQ(c.name.rfind("scan.json (", 0), 0u) << c.name;
    EXPECT_EQ(c.engineOnly, "元のコンピュータ上で削除してください");
    EXPECT_EQ(m.state(id).status, Status::done);
    EXPECT_EQ(m.state(id).bytes, 4096 + 4096 + 4096 + 500000 + 4096 + 8192);
    EXPECT_EQ(m.state(id).lastScan, std::optional<Date>(1700000000));
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(live));
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"big", "local-only", "sparse"}));
    EXPECT_EQ(m.entries()[0].size, std::optional<std::int64_t>(4096 + 500000 + 4096));
    EXPECT_EQ(m.entries()[0].path, live + "/big");

    m.openFolder(live + "/big");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"data", "bad\x01\xc3\xbf"}));
    EXPECT_TRUE(m.canGoUp());
    m.goUp();
    ASSERT_TRUE(waitIdle());

    // Apparent size: other totals, another order.
    m.setShowsApparentSize(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"sparse", "big", "local-only"}));
    EXPECT_EQ(m.state(id).bytes, 10 + 900000 + 4096 + 1000 + 7 + 1);

    // The map's children come from the file too.
    QSignalSpy listed(&m, &AppModel::childrenListed);
    m.listChildren({live + "/big"});
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(listed.count(), 1);
    auto rows = listed.at(0).at(1).value<SharedEntryList>();
    ASSERT_TRUE(rows);
    EXPECT_EQ(names(*rows), (std::vector<std::string>{"data", "bad\x01\xc3\xbf"}));

    // Nothing is deleted, walked or revealed; the live file stays.
    m.confirmDelete({live + "/local-only"}, true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.notice(), std::optional<std::string>("元のコンピュータ上で削除してください"));
    EXPECT_FALSE(m.pendingAction().has_value());
    EXPECT_TRUE(exists(live + "/local-only"));
    m.scan(c);
    EXPECT_EQ(m.state(id).status, Status::done);
    m.refreshCategorySizes();
    EXPECT_EQ(m.state(id).bytes, 10 + 900000 + 4096 + 1000 + 7 + 1);
}

TEST_F(OpenedScanTest, AFileThatIsNoExportIsToldInANotice) {
    AppModel& m = makeModel();
    ASSERT_TRUE(writeText(home + "/broken.json", "[1,2,{},[{\"name\":\"/x\"},"));
    const std::size_t before = m.categories().size();
    for (const std::string& f : {home + "/broken.json", home + "/missing.json"}) {
        m.setNotice(std::nullopt);
        m.openScanFile(f);
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(m.notice().has_value()) << f;
        EXPECT_EQ(m.notice()->rfind("スキャン結果を開けませんでした", 0), 0u);
        EXPECT_EQ(m.categories().size(), before);
    }
}

// The older scan: "big" was smaller, "gone" was there, "sparse" was not.
const char* kOlder =
    "[1,2,{\"progname\":\"gdu\",\"timestamp\":1690000000},\n"
    "[{\"name\":\"/elsewhere/Scanned\",\"asize\":10,\"dsize\":4096},\n"
    "[{\"name\":\"big\",\"asize\":4096,\"dsize\":4096},\n"
    " {\"name\":\"data\",\"asize\":1000,\"dsize\":100000}],\n"
    "{\"name\":\"gone\",\"asize\":5,\"dsize\":20000},\n"
    "{\"name\":\"local-only\",\"asize\":1,\"dsize\":8192}]]\n";

TEST_F(OpenedScanTest, ComparesAnOpenedScanWithAnOlderOne) {
    AppModel& m = makeModel();
    ASSERT_TRUE(writeText(home + "/older.json", kOlder));
    m.openScanFile(file);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.comparing());
    QSignalSpy changed(&m, &AppModel::comparisonChanged);
    m.compareWithScanFile(home + "/older.json");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(m.comparing());
    // Largest growth first; what is gone last, with what it held.
    EXPECT_EQ(names(m.entries()),
              (std::vector<std::string>{"big", "sparse", "local-only", "gone"}));
    auto growth = [&](const std::string& name) { return m.growthOf(live + "/" + name); };
    ASSERT_TRUE(growth("big"));
    EXPECT_EQ(growth("big")->bytes, 4096 + 500000 + 4096 - 4096 - 100000);
    EXPECT_TRUE(growth("sparse")->isNew);
    EXPECT_EQ(growth("local-only")->bytes, 0);
    EXPECT_TRUE(growth("gone")->isGone);
    EXPECT_EQ(growth("gone")->bytes, -20000);
    // Inside a folder, and the map's children, likewise.
    m.openFolder(live + "/big");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"data", "bad\x01\xc3\xbf"}));
    EXPECT_EQ(growth("big/data")->bytes, 400000);
    EXPECT_TRUE(growth("big/bad\x01\xc3\xbf")->isNew);
    m.stopComparing();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.comparing());
    EXPECT_FALSE(growth("big/data"));
}

TEST_F(OpenedScanTest, ComparesALiveFolderThroughAWalkOfItNow) {
    AppModel& m = makeModel();
    ASSERT_TRUE(writeText(home + "/older.json", kOlder));
    ASSERT_TRUE(writeFile(live + "/big/data", 150000));
    m.setSelectedID(std::string("one"));
    ASSERT_TRUE(waitIdle());
    m.compareWithScanFile(home + "/older.json");
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(m.comparing());
    ASSERT_TRUE(m.selectedID());
    EXPECT_TRUE(m.isOpenedScan(*m.selectedID()));
    EXPECT_EQ(m.categories().back().name, m.categories().front().name + " (現在)");
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(live));
    auto growth = [&](const std::string& name) { return m.growthOf(live + "/" + name); };
    ASSERT_TRUE(growth("big"));
    EXPECT_EQ(growth("big")->bytes, allocatedSize(live + "/big") - 4096 - 100000);
    EXPECT_EQ(growth("local-only")->bytes, allocatedSize(live + "/local-only") - 8192);
    EXPECT_TRUE(growth("gone")->isGone);
    // The live folder itself is untouched by the comparison's category.
    EXPECT_FALSE(m.isOpenedScan("one"));
}

// A folder of this machine in apparent sizes: a sparse file's length, not
// its blocks, and folders by their files' lengths; the order follows.
TEST_F(OpenedScanTest, AFolderOfThisMachineShowsApparentSizesWhenChosen) {
    ASSERT_TRUE(writeSparse(live + "/sparse", 30 * 1000 * 1000));
    ASSERT_TRUE(writeSparse(live + "/folder/inner-sparse", 20 * 1000 * 1000));
    ASSERT_TRUE(writeFile(live + "/solid", 400000));
    AppModel& m = makeModel();
    m.setSelectedID(std::string("one"));
    ASSERT_TRUE(waitIdle());
    m.openFolder(live);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()).front(), "solid");
    m.setShowsApparentSize(true);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()),
              (std::vector<std::string>{"sparse", "folder", "solid", "local-only"}));
    EXPECT_EQ(m.entries()[0].size, std::optional<std::int64_t>(30 * 1000 * 1000));
    struct stat st;
    ASSERT_EQ(::stat((live + "/folder").c_str(), &st), 0);
    EXPECT_EQ(m.entries()[1].size, std::optional<std::int64_t>(20 * 1000 * 1000 + st.st_size));
    m.setShowsApparentSize(false);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()).front(), "solid");
}

}  // namespace
}  // namespace kelvara
