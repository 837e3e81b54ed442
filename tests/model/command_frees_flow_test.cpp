// SPDX-License-Identifier: GPL-3.0-or-later
// The engine rows say what their own command would free beside what they
// hold, worked out by the scan's task over stand-in flatpak and snap.
#include <unistd.h>

#include "catalog/catalog.h"
#include "fixtures/linux_stand_ins.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;

CleanCategory linuxRow(const std::string& id, std::vector<std::string> patterns) {
    for (auto c : Catalog::buildLinux(Catalog::linuxBases()))
        if (c.id == id) {
            c.patterns = std::move(patterns);
            return c;
        }
    ADD_FAILURE() << "no Linux row " << id;
    return {};
}

class CommandFreesFlowTest : public ModelTest {
  protected:
    StandIns standIns;
    LinuxStandIns linux{standIns};
    std::string user, system, snapd;

    void SetUp() override {
        ModelTest::SetUp();
        flavour = Flavour::gnuLinux;
        tools = linux.toolConfig();
        user = home + "/.local/share/flatpak";
        system = root.sub("var/lib/flatpak");
        snapd = root.sub("var/lib/snapd");
        tools.flatpakUserDir = user;
        tools.flatpakSystemDir = system;
        tools.snapdDir = snapd;
        // A used and an unused runtime deploying one shared repository object.
        writeFile(user + "/repo/objects/1a/shared.file", 256 * 1024, 1);
        writeFile(user + "/repo/objects/2b/old.file", 128 * 1024, 2);
        link(user + "/repo/objects/1a/shared.file",
             user + "/runtime/org.gnome.Platform/x86_64/46/c1/files/a.so");
        link(user + "/repo/objects/1a/shared.file",
             user + "/runtime/org.gnome.Platform/x86_64/45/c0/files/a.so");
        link(user + "/repo/objects/2b/old.file",
             user + "/runtime/org.gnome.Platform/x86_64/45/c0/files/b.so");
        makeDirs(system);
        linux.setFlatpak(
            {"user\torg.gnome.Platform\tx86_64\t46", "user\torg.gnome.Platform\tx86_64\t45"},
            {"org.gnome.Maps\torg.gnome.Platform/x86_64/46"}, user, system);
        // The current and a disabled revision, each linked from snapd's cache.
        writeFile(snapd + "/snaps/firefox_5100.snap", 600 * 1024, 3);
        writeFile(snapd + "/snaps/firefox_5200.snap", 600 * 1024, 4);
        link(snapd + "/snaps/firefox_5100.snap", snapd + "/cache/5f3e1c9b");
        link(snapd + "/snaps/firefox_5200.snap", snapd + "/cache/77aa01cd");
        linux.setSnaps({"firefox   130.0   5200   latest/stable  mozilla**  -",
                        "firefox   129.0   5100   latest/stable  mozilla**  disabled"});
        categories = {linuxRow("flatpak", {user, system}), linuxRow("snap", {snapd + "/snaps"}),
                      folderCategory("plain", {home + "/plain"})};
        writeFile(home + "/plain/x", 8192);
    }

    static void link(const std::string& from, const std::string& to) {
        makeDirs(to.substr(0, to.rfind('/')));
        ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to;
    }
};

TEST_F(CommandFreesFlowTest, EngineRowsHoldMoreThanTheirCommandFrees) {
    AppModel& m = makeModel();
    for (const auto& c : m.categories()) m.scan(c);
    ASSERT_TRUE(waitIdle(20000));

    const std::string old = user + "/runtime/org.gnome.Platform/x86_64/45";
    const CategoryState flatpak = m.state("flatpak");
    ASSERT_TRUE(flatpak.commandFrees);
    EXPECT_EQ(*flatpak.commandFrees, allocatedSize(old) - allocatedSize(old + "/c0/files/a.so"));
    EXPECT_LT(*flatpak.commandFrees, flatpak.bytes);

    // The row holds the disabled revision without freeing it (its cache
    // link lies outside); the command takes the cache link too.
    const CategoryState snap = m.state("snap");
    ASSERT_TRUE(snap.commandFrees);
    EXPECT_EQ(*snap.commandFrees, allocatedSize(snapd + "/snaps/firefox_5100.snap"));
    EXPECT_EQ(snap.bytes, allocatedOf(snapd + "/snaps"));

    EXPECT_FALSE(m.state("plain").commandFrees);

    // A row whose tool cannot list says nothing rather than a guess.
    linux.setMode("snap", "fail");
    m.scan(*std::find_if(m.categories().begin(), m.categories().end(),
                         [](const CleanCategory& c) { return c.id == "snap"; }));
    ASSERT_TRUE(waitIdle(20000));
    EXPECT_EQ(m.state("snap").status, CategoryState::Status::done);
    EXPECT_FALSE(m.state("snap").commandFrees);
}

}  // namespace
}  // namespace kelvara
