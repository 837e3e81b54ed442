// SPDX-License-Identifier: GPL-3.0-or-later
// Folder rows: kinds, sizes from the store or the file's own blocks, dates,
// packages, vanished children.
#include "scan/entry_lister.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

const Entry* find(const std::vector<Entry>& rows, const std::string& name) {
    auto it =
        std::find_if(rows.begin(), rows.end(), [&](const Entry& e) { return e.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

TEST(EntryLister, RowsForEveryKindOfChild) {
    TempDir d;
    ASSERT_TRUE(fixtures::makeDirs(d / "measured"));
    ASSERT_TRUE(fixtures::makeDirs(d / "fresh"));
    ASSERT_TRUE(fixtures::makeDirs(d / "Foo.APP"));
    ASSERT_TRUE(fixtures::makeDirs(d / "Bar.prefPane"));
    ASSERT_TRUE(fixtures::writeFile(d / "x.app", 1));
    ASSERT_TRUE(fixtures::writeFile(d / ".hidden", 5000));
    ASSERT_TRUE(fixtures::writeFile(d / "one", 1));
    ASSERT_EQ(::symlink("measured", (d / "link").c_str()), 0);
    std::string odd = "\xff\xfe name";
    ASSERT_TRUE(fixtures::writeFile(d / odd, 10));
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 999999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (d / "one").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    SizeStore store;
    store.set(d / "measured", 123456);
    auto rows = EntryLister::list(d.path(), store);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 9u);  // "." and ".." are not children

    const Entry* m = find(*rows, "measured");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->path, d / "measured");
    EXPECT_TRUE(m->isDir);
    EXPECT_EQ(m->size, 123456);
    EXPECT_FALSE(find(*rows, "fresh")->size);  // never measured
    EXPECT_TRUE(find(*rows, "Foo.APP")->isPackage);
    EXPECT_TRUE(find(*rows, "Bar.prefPane")->isPackage);
    EXPECT_FALSE(find(*rows, "x.app")->isPackage);  // a file is never a package
    EXPECT_FALSE(find(*rows, "fresh")->isPackage);

    const Entry* one = find(*rows, "one");
    EXPECT_EQ(one->size, fixtures::allocatedOf(d / "one"));
    EXPECT_GT(*one->size, 1);                // allocated blocks, not the length
    EXPECT_EQ(one->modified, 1700000000.0);  // whole seconds
    EXPECT_EQ(find(*rows, ".hidden")->size, fixtures::allocatedOf(d / ".hidden"));

    const Entry* link = find(*rows, "link");
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->isDir);  // a link to a folder is a link
    EXPECT_EQ(link->size, fixtures::allocatedOf(d / "link"));

    const Entry* o = find(*rows, odd);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->path, d / odd);
}

TEST(EntryLister, ListOfTheRootFolderDoesNotDoubleTheSeparator) {
    SizeStore store;
    auto rows = EntryLister::list("/", store);
    ASSERT_TRUE(rows);
    const Entry* tmp = find(*rows, "tmp");
    ASSERT_TRUE(tmp);
    EXPECT_EQ(tmp->path, "/tmp");
    for (const Entry& e : *rows) EXPECT_EQ(e.path.rfind("//", 0), std::string::npos) << e.path;
}

TEST(EntryLister, UnlistableFoldersGiveNothingAndEmptyOnesNoRows) {
    TempDir d;
    SizeStore store;
    EXPECT_FALSE(EntryLister::list(d / "missing", store));
    ASSERT_TRUE(fixtures::writeFile(d / "file", 1));
    EXPECT_FALSE(EntryLister::list(d / "file", store));
    ASSERT_TRUE(fixtures::makeDirs(d / "empty"));
    auto rows = EntryLister::list(d / "empty", store);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(EntryLister, VanishedPathIsARowOfSizeZeroWithoutFlags) {
    TempDir d;
    SizeStore store;
    store.set(d / "gone.app", 99);
    Entry e = EntryLister::entry(d / "gone.app", store);
    EXPECT_EQ(e.path, d / "gone.app");
    EXPECT_EQ(e.name, "gone.app");
    EXPECT_FALSE(e.isDir);
    EXPECT_FALSE(e.isSymlink);
    EXPECT_FALSE(e.isPackage);
    EXPECT_EQ(e.size, 0);
    EXPECT_FALSE(e.modified);
}

TEST(EntryLister, EntryDoesNotFollowAFinalLinkAndNamesTheLastComponent) {
    TempDir d;
    ASSERT_TRUE(fixtures::makeDirs(d / "real.app"));
    ASSERT_EQ(::symlink((d / "real.app").c_str(), (d / "alias.app").c_str()), 0);
    SizeStore store;
    store.set(d / "real.app", 7);
    Entry link = EntryLister::entry(d / "alias.app", store);
    EXPECT_TRUE(link.isSymlink);
    EXPECT_FALSE(link.isDir);
    EXPECT_FALSE(link.isPackage);
    Entry real = EntryLister::entry(d / "real.app", store);
    EXPECT_TRUE(real.isDir);
    EXPECT_TRUE(real.isPackage);
    EXPECT_EQ(real.size, 7);
    EXPECT_EQ(EntryLister::entry("/", store).name, "/");
    EXPECT_EQ(EntryLister::entry(d / "real.app/", store).name, "real.app");
}

TEST(EntryLister, PackageExtensionsIgnoreCase) {
    for (const char* e : {"app", "APP", "Bundle", "framework", "xcarchive", "photoslibrary",
                          "xcodeproj", "xcworkspace", "playground", "appex", "kext", "prefPane",
                          "PREFPANE", "qlgenerator", "plugin", "docset", "xcassets"})
        EXPECT_TRUE(EntryLister::isPackageExtension(e)) << e;
    for (const char* e : {"", "ap", "apps", "txt", "dmg", "app "})
        EXPECT_FALSE(EntryLister::isPackageExtension(e)) << e;
}

}  // namespace
}  // namespace kelvara
