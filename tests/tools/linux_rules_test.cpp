// SPDX-License-Identifier: GPL-3.0-or-later
// Linux's own rules for emptying and for telling a lack of permission from
// protection: the age rule of shared temporary folders, EPERM in a sticky
// folder and immutable files.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "tools/cleaner.h"
#include "tools/emptying.h"
#include "tools/flavour_services.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

void makeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
}

void makeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

// Sets a path's modification time `seconds` from now (links not followed).
void touchAt(const std::string& path, double seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += static_cast<time_t>(seconds);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(EmptyingRules, SharedTemporaryFoldersGiveOnlyTheUsersOwnStaleItems) {
    TempDir tmp;
    const std::string t = tmp.path();
    struct Item {
        std::string name;
        bool taken;
    };
    // Everything was just made; "now" is two days on, so an item counts as
    // recent only when a test sets its time an hour before that.
    const std::vector<Item> items = {
        {"old-file", true},
        {"recent-file", false},
        {"old-folder", true},
        {"folder-with-recent-child", false},
        {"folder-with-socket", false},
        {"own.sock", false},
        {".X11-unix", false},
        {".ICE-unix", false},
        {".X0-lock", false},
        {"systemd-private-0123-colord.service-abc", false},
        {"someone-elses", false},
    };
    makeFile(t + "/old-file");
    makeFile(t + "/recent-file");
    ASSERT_EQ(::mkdir((t + "/old-folder").c_str(), 0755), 0);
    makeFile(t + "/old-folder/inside");
    ASSERT_EQ(::mkdir((t + "/folder-with-recent-child").c_str(), 0755), 0);
    makeFile(t + "/folder-with-recent-child/new");
    ASSERT_EQ(::mkdir((t + "/folder-with-socket").c_str(), 0700), 0);
    makeSocket(t + "/folder-with-socket/agent");
    makeSocket(t + "/own.sock");
    for (const char* f : {".X11-unix", ".ICE-unix", "systemd-private-0123-colord.service-abc"})
        ASSERT_EQ(::mkdir((t + "/" + f).c_str(), 01777), 0);
    makeFile(t + "/.X0-lock");
    makeFile(t + "/someone-elses");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((t + "/someone-elses").c_str(), 65534, 65534), 0);
    }
    const double twoDays = 2 * 24 * 3600.0;
    touchAt(t + "/recent-file", twoDays - 3600);
    touchAt(t + "/folder-with-recent-child/new", twoDays - 3600);

    CleanCategory temp;
    temp.emptying = CleanCategory::Emptying::staleOwnItems;
    std::vector<std::string> children, expected;
    for (const Item& i : items) {
        children.push_back(t + "/" + i.name);
        if (i.taken) expected.push_back(t + "/" + i.name);
    }
    if (::geteuid() != 0) children.pop_back();  // cannot give a file away
    EXPECT_EQ(Emptying::select(temp, children, now() + twoDays), expected);
    // An hour from now nothing is old enough.
    EXPECT_TRUE(Emptying::select(temp, children, now() + 3600).empty());
    EXPECT_NE(Emptying::note(temp).find("24 時間"), std::string::npos);
    // Other categories take everything.
    EXPECT_EQ(Emptying::select(CleanCategory{}, children, now() + twoDays), children);
    EXPECT_EQ(Emptying::note(CleanCategory{}), "");
}

// EPERM from a sticky folder (another user's file in a shared /tmp) is a
// lack of permission on Linux, offered to the administrator; on macOS the
// same errno stays "protected", as that flavour always had it.
TEST(LinuxEperm, StickyFolderRefusalGoesToTheAdministratorRetry) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to drop to nobody";
    TempDir top;
    ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
    const std::string shared = top.sub("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string file = shared + "/roots-file";
    makeFile(file);
    const int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        const DeleteOutcome o = Cleaner::deleteItems({file}, true, {});
        if (o.failed.size() != 1 || Cleaner::underlyingErrno(o.failed[0].error) != EPERM) return 1;
        if (o.failed[0].error.refusal != DeleteError::Refusal::stickyFolder) return 2;
        const auto lin = FlavourServices::of(Flavour::gnuLinux);
        const auto mac = FlavourServices::of(Flavour::macos);
        if (lin->permissionDenied(o) != std::vector<std::string>{file}) return 3;
        if (!lin->protectedPaths(o).empty()) return 4;
        if (mac->protectedPaths(o) != std::vector<std::string>{file}) return 5;
        if (!mac->permissionDenied(o).empty()) return 6;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(::access(file.c_str(), F_OK), 0);
}

TEST(LinuxEperm, ImmutableFileIsProtectedEvenForTheAdministrator) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting the attribute needs root";
    TempDir top;
    const std::string file = top.sub("immutable");
    makeFile(file);
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "no file attributes on this file system";
    }
    const int plain = flags;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot set the immutable attribute here";
    }
    const DeleteOutcome o = Cleaner::deleteItems({file}, true, {});
    ::ioctl(fd, FS_IOC_SETFLAGS, &plain);
    ::close(fd);
    ASSERT_EQ(o.failed.size(), 1u);
    EXPECT_EQ(o.failed[0].error.refusal, DeleteError::Refusal::immutable);
    const auto lin = FlavourServices::of(Flavour::gnuLinux);
    EXPECT_EQ(lin->protectedPaths(o), std::vector<std::string>{file});
    EXPECT_TRUE(lin->permissionDenied(o).empty());
}

}  // namespace kelvara
