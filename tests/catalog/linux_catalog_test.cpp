// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux flavour's table and the base folders it starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "catalog/catalog.h"
#include "catalog/flavour_profile.h"
#include "catalog_support.h"
#include "fixtures/sandbox_env.h"
#include "platform/paths.h"

using namespace kelvara;

namespace {

using fixtures::byId;
using fixtures::ScopedEnv;

}  // namespace

TEST(LinuxCatalog, TableFacts) {
    const FlavourProfile& profile = Catalog::linuxProfile();
    auto all = Catalog::buildLinux({.home = "/home/a",
                                    .cache = "/home/a/.cache",
                                    .data = "/home/a/.local/share",
                                    .config = "/home/a/.config",
                                    .state = "/home/a/.local/state",
                                    .trashes = {"/home/a/.local/share/Trash"}});
    std::set<std::string> ids;
    std::vector<std::string> groups;
    for (const auto& c : all) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ids.insert(c.id).second);
        EXPECT_FALSE(Catalog::isCustomId(c.id));
        EXPECT_FALSE(c.name.empty());
        EXPECT_FALSE(c.detail.empty());
        EXPECT_FALSE(c.icon.empty());
        if (groups.empty() || groups.back() != c.group) groups.push_back(c.group);
        if (c.quickClean) {
            EXPECT_EQ(c.risk, Risk::safe);
        }
        // Rows outside the folders kind are never scanned.
        if (c.kind != CategoryKind::folders) {
            EXPECT_TRUE(c.patterns.empty());
        }
        // Every path is absolute; none is derived from the macOS layout.
        for (const auto& p : c.patterns) {
            EXPECT_EQ(p.rfind('/', 0), 0u) << p;
            EXPECT_EQ(p.find("/Library/"), std::string::npos) << p;
        }
        // Credentials and the like are never a root: ~/.docker holds logins.
        for (const auto& p : c.patterns) EXPECT_NE(p, "/home/a/.docker");
    }
    // The sidebar's groups, each once and in its order.
    EXPECT_EQ(groups, profile.groups);
    // The special parts are played by rows of this table.
    EXPECT_EQ(byId(all, profile.snapshotsId).kind, CategoryKind::snapshots);
    EXPECT_EQ(byId(all, profile.runtimesId).kind, CategoryKind::runtimes);
    EXPECT_EQ(byId(all, profile.trashId).patterns,
              std::vector<std::string>{"/home/a/.local/share/Trash"});
    std::vector<std::string> exploration;
    for (const auto& c : all)
        if (profile.isExploration(c)) {
            exploration.push_back(c.id);
            EXPECT_FALSE(c.scanOnLaunch);
        }
    EXPECT_EQ(exploration,
              (std::vector<std::string>{"explore_share", "explore_var", "explore_home"}));
    for (const ToolRow& row : profile.tools)
        for (const ToolButton& b : row.buttons)
            if (b.action == ToolButton::Action::select) {
                EXPECT_NO_THROW(byId(all, b.categoryId));
            }
    EXPECT_EQ(byId(all, "explore_home").patterns, std::vector<std::string>{"/home/a"});
    EXPECT_EQ(byId(all, "user_caches").patterns, std::vector<std::string>{"/home/a/.cache"});
    EXPECT_EQ(byId(all, "mail").risk, Risk::danger);
    // The keep list lies inside the cache folder.
    for (const auto& k : byId(all, "user_caches").keep)
        EXPECT_EQ(k.rfind("/home/a/.cache/", 0), 0u) << k;
    EXPECT_EQ(byId(all, "temp").emptying, CleanCategory::Emptying::staleOwnItems);
}

TEST(LinuxCatalog, BasesFollowTheXdgVariablesOnlyWhenAbsolute) {
    struct Case {
        std::optional<std::string> value;
        std::string cache;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "/home/a/.cache"},     {"", "/home/a/.cache"},
        {"relative/cache", "/home/a/.cache"}, {"./cache", "/home/a/.cache"},
        {"/srv/cache/", "/srv/cache"},        {"/srv/cache", "/srv/cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnv env({{"XDG_CACHE_HOME", c.value},
                       {"XDG_DATA_HOME", c.value},
                       {"XDG_CONFIG_HOME", c.value},
                       {"XDG_STATE_HOME", c.value}});
        using Platform::XdgBase;
        EXPECT_EQ(Platform::xdgFolder(XdgBase::cache, "/home/a"), c.cache);
        const bool custom = c.cache != "/home/a/.cache";
        EXPECT_EQ(Platform::xdgFolder(XdgBase::data, "/home/a/"),
                  custom ? c.cache : "/home/a/.local/share");
        EXPECT_EQ(Platform::xdgFolder(XdgBase::config, "/home/a"),
                  custom ? c.cache : "/home/a/.config");
        EXPECT_EQ(Platform::xdgFolder(XdgBase::state, "/home/a"),
                  custom ? c.cache : "/home/a/.local/state");
    }
}

// TMPDIR is compared as the folder it names. One that is "/" or the home
// stays a root, so that emptying "temp" is refused naming the place.
TEST(LinuxCatalog, TempTakesTmpdirOnlyWhenItIsAnotherSystemFolder) {
    const std::string home = Catalog::home();
    struct Case {
        std::optional<std::string> tmpdir;
        std::vector<std::string> patterns;
    };
    const std::vector<Case> cases = {
        {std::nullopt, {"/tmp", "/var/tmp"}},
        {"/tmp/", {"/tmp", "/var/tmp"}},
        {"/var/tmp", {"/tmp", "/var/tmp"}},
        {"relative", {"/tmp", "/var/tmp"}},
        {"/", {"/tmp", "/var/tmp", "/"}},
        {"/tmp/../tmp", {"/tmp", "/var/tmp"}},
        {"/tmp/..", {"/tmp", "/var/tmp", "/tmp/.."}},
        {home, {"/tmp", "/var/tmp", home}},
        {home + "/tmp/", {"/tmp", "/var/tmp"}},
        {home + "/.", {"/tmp", "/var/tmp", home + "/."}},
        {"/scratch/tmp/", {"/tmp", "/var/tmp", "/scratch/tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
        ScopedEnv env({{"TMPDIR", c.tmpdir}});
        EXPECT_EQ(byId(Catalog::buildLinux(Catalog::linuxBases()), "temp").patterns, c.patterns);
    }
}

TEST(LinuxCatalog, ToolVariablesMoveTheirRowsOnlyWhenAbsolute) {
    const std::string h = Catalog::home();
    ScopedEnv env({{"CARGO_HOME", "/opt/cargo"},
                   {"GOCACHE", "relative/go-build"},
                   {"GOMODCACHE", std::nullopt},
                   {"GOPATH", "/srv/go:/other/go"},
                   {"XDG_CACHE_HOME", std::nullopt}});
    auto all = Catalog::buildLinux(Catalog::linuxBases());
    EXPECT_EQ(byId(all, "rust_go").patterns,
              (std::vector<std::string>{"/opt/cargo/registry", "/opt/cargo/git",
                                        h + "/.cache/go-build", "/srv/go/pkg/mod"}));
}

TEST(MacosCatalog, TempBaseMustBeTheSystemsPerUserFolder) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/var/folders/xy/abc", true},
        {"/private/var/folders/xy/abc", true},
        {"/var/folders", false},
        {"/", false},
        {"", false},
        {"/Users/a", false},
        {"/Users/a/var/folders/xy", false},
        {"/var/folders-other/x", false},
        {"/tmp/private/var/folders/x", false},
    };
    for (const auto& [base, ok] : cases) EXPECT_EQ(Catalog::isSystemTempBase(base), ok) << base;
    // Without one, "temp" has no folders: a TMPDIR in the home folder never
    // offers the home's own "C" and "T" for deletion.
    EXPECT_TRUE(Catalog::build("/Users/a", "")[3].patterns.empty());
}

// Rows whose contents do not come back once deleted, by kind: none of them
// shows a note (header, bulk confirmation) or a detail that promises they
// regenerate, none is told apart from the risk's generic note by saying
// nothing, and an engine's row never asks for deleting items one by one,
// which it refuses.
TEST(LinuxCatalog, RowsThatDoNotRegenerateNeverSayTheyDo) {
    const FlavourProfile& profile = Catalog::linuxProfile();
    const auto all = Catalog::buildLinux({.home = "/home/a",
                                          .cache = "/home/a/.cache",
                                          .data = "/home/a/.local/share",
                                          .config = "/home/a/.config",
                                          .state = "/home/a/.local/state",
                                          .trashes = {"/home/a/.local/share/Trash"}});
    const std::map<std::string, std::vector<std::string>> kinds = {
        {"logs", {"user_logs", "system_logs", "journal"}},
        {"crash reports", {"crash_dumps"}},
        {"kernels", {"old_kernels"}},
        {"snapshots", {"snapshots"}},
        {"Trash", {"trash"}},
        {"downloads", {"downloads"}},
        {"leftovers", {"game_leftovers", "removed_apps"}},
        {"models", {"ai_models", "app_models"}},
        {"engines", {"docker", "podman", "flatpak", "snap", "runtimes"}},
        {"user data", {"mail", "temp"}},
    };
    const std::vector<std::string> promises = {"再生成されます", "再生成される", "作り直され",
                                               "作り直せ", "自動的に"};
    std::set<std::string> seen;
    for (const auto& [kind, ids] : kinds)
        for (const auto& id : ids) {
            SCOPED_TRACE(kind + ": " + id);
            const CleanCategory& c = byId(all, id);
            seen.insert(id);
            const std::string note = Catalog::headerNote(c, profile.isTrash(id));
            EXPECT_FALSE(note.empty());
            for (const auto& p : promises) {
                EXPECT_EQ(note.find(p), std::string::npos) << p << " in " << note;
                EXPECT_EQ(c.detail.find(p), std::string::npos) << p << " in " << c.detail;
            }
            if (!c.engineOnly.empty()) {
                EXPECT_EQ(note.find("個別に削除"), std::string::npos);
            }
        }
    // Every engine's row is in the list, and every safe row that is not
    // there keeps a note that may promise it: what it holds comes back.
    for (const auto& c : all) {
        SCOPED_TRACE(c.id);
        if (!c.engineOnly.empty() || c.kind != CategoryKind::folders) {
            EXPECT_TRUE(seen.count(c.id) || c.id == "apt") << "not in any kind";
            EXPECT_FALSE(c.note.empty());
        }
        if (seen.count(c.id) && c.risk == Risk::safe) {
            EXPECT_FALSE(c.note.empty() && !profile.isTrash(c.id));
        }
    }
    // The quick clean's card of lines takes logs and the Trash: its caption
    // says those do not come back.
    const std::string& caption = profile.words.quickLinesCaption;
    EXPECT_NE(caption.find("ログとゴミ箱の中身は元に戻せません"), std::string::npos);
}

// The macOS flavour's words stay as they are: no row of its table has a
// note of its own, so each shows its risk's.
TEST(MacosCatalog, RowsShowTheirRisksNote) {
    for (const auto& c : Catalog::build("/Users/a", "/var/folders/x")) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(c.note.empty());
        EXPECT_EQ(Catalog::deletionNote(c), Catalog::riskNote(c.risk));
    }
    EXPECT_TRUE(Catalog::macosProfile().words.quickLinesCaption.empty());
}
