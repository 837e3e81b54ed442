// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator helper: its line protocol (raw bytes, cut and garbled
// streams), removal only of the file that was confirmed (changed, link
// swapped in, mount below, owner changed, hostile names, 100,000 items), the
// Trash's bookkeeping, its fixed table of commands, and how Kelvara reads a
// dismissed prompt, a stop and a command's own failure. The helper program
// is run directly or through a stand-in pkexec; there is no polkit here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <thread>

#include "fixtures/private_mounts.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "platform/spawn.h"
#include "tools/admin_helper.h"
#include "tools/admin_protocol.h"
#include "tools/admin_runner.h"
#include "tools/cleaner.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using namespace AdminProtocol;
using fixtures::exists;
using fixtures::makeDirs;
using fixtures::readText;
using fixtures::TempDir;
using fixtures::writeScript;
using fixtures::writeText;

// Set during static initialisation, so the namespace is entered before main runs a test or starts
// a helper, and child processes inherit it. When it is false the mount test skips itself and the
// others still run.
const bool kPrivateMounts = fixtures::enterPrivateMountNamespace();

// Runs the helper program itself with `input` on its standard input.
ShellResult runHelper(const std::string& input) {
    return Shell::runWithInput(KELVARA_ADMIN_HELPER, {}, input);
}

// Makes one line per item in the order given, so an answer's index is also the position in
// `items`. Device, inode and owner go along with the path; they are what the helper compares with
// the disk.
Request removal(const std::vector<Cleaner::ItemIdentity>& items) {
    Request r;
    for (const auto& i : items) {
        RequestLine l;
        l.kind = RequestLine::Kind::remove;
        l.remove = {i.path, {i.dev, i.ino, i.uid}};
        r.lines.push_back(std::move(l));
    }
    return r;
}

// The identities describe the disk at the moment of this call, which stands for the user's
// confirmation. Tests that swap files do so between this call and the run of the helper.
std::vector<Cleaner::ItemIdentity> identify(const std::vector<std::string>& paths) {
    return Cleaner::identify(paths);
}

// A tool configuration of a user's session whose prompt grants at once.
ToolConfig grantingPrompt(const TempDir& dir) {
    // Both flags are set explicitly so that the machine and the user running the tests cannot
    // select another way of becoming root.
    ToolConfig t;
    t.adminViaOsascript = false;
    t.runningAsRoot = false;
    t.adminHelper = KELVARA_ADMIN_HELPER;
    // Each start of the script adds one "x" line to `pkexec.prompts`, so the file's content is the
    // number of prompts. The `exec` then turns the script into the helper, which keeps its
    // standard input, output and exit status.
    t.pkexec = writeScript(dir / "pkexec", "echo x >> \"$0.prompts\"\nexec \"$@\"\n");
    return t;
}

// --- The protocol ------------------------------------------------------------

TEST(AdminProtocol, EveryByteTravelsAsOneField) {
    // Zero is left out because a path cannot contain it; each other byte value occurs once.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    for (const std::string& raw :
         {all, std::string("with space"), std::string("new\nline"), std::string("%41"),
          std::string("~"), std::string(), std::string("\xFF\xFE"), std::string("end")}) {
        const std::string f = encodeField(raw);
        // Spaces separate fields and newlines separate lines, so an encoded field may hold
        // neither. An empty text must still give a visible field, or the line would seem to have
        // one field fewer.
        EXPECT_EQ(f.find_first_of(" \n\r\t"), std::string::npos);
        EXPECT_FALSE(f.empty());
        // The raw text "%41" must come back as those three characters and not as "A", so the
        // percent sign itself has to be escaped.
        EXPECT_EQ(decodeField(f), raw);
    }
    // One spelling per text: anything else is not a field.
    for (const char* bad : {"", "%4", "%", "%zz", "%41", "%2f", "a b", "a~", "\xC3\xA9"})
        EXPECT_EQ(decodeField(bad), std::nullopt) << bad;
}

TEST(AdminProtocol, ARequestIsTakenWholeOrNotAtAll) {
    Request r;
    RequestLine remove;
    remove.remove = {"/tmp/a b\nc", {1, 2, 3}};
    RequestLine run;
    run.kind = RequestLine::Kind::run;
    run.run = {"snap_remove", {"core20", "2105"}};
    r.lines = {remove, run};
    // This valid text is also the base of several refused cases below, which shows that the damage
    // alone makes them fail.
    const std::string text = encodeRequest(r);
    auto back = parseRequest(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->lines.size(), 2u);
    EXPECT_EQ(back->lines[0].remove.path, "/tmp/a b\nc");
    EXPECT_EQ(back->lines[0].remove.identity.ino, 2u);
    EXPECT_EQ(back->lines[1].run.args, (std::vector<std::string>{"core20", "2105"}));
    EXPECT_FALSE(back->hold);

    // Most cases break one rule each. Cutting 4 characters drops exactly "end" and its newline.
    // Keeping 30 leaves the 16 of the greeting line and 14 more, "remove 1 2 3 /", which on its
    // own would read as a request to remove the root folder; a request without its end must
    // therefore not be acted on.
    struct Case {
        const char* name;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"cut before end", text.substr(0, text.size() - 4)},
        {"cut inside a line", text.substr(0, 30)},
        {"no greeting", text.substr(text.find('\n') + 1)},
        {"another version", "KELVARA-ADMIN 2\nend\n"},
        {"unknown line", "KELVARA-ADMIN 1\nrm -rf /\nend\n"},
        {"two spaces", "KELVARA-ADMIN 1\nremove 1  2 3 /x\nend\n"},
        {"negative device", "KELVARA-ADMIN 1\nremove -1 2 3 /x\nend\n"},
        {"raw space in a path", "KELVARA-ADMIN 1\nremove 1 2 3 /a b\nend\n"},
        {"text after end", text + "remove 1 2 3 /x\n"},
        {"missing field", "KELVARA-ADMIN 1\nremove 1 2 /x\nend\n"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(parseRequest(c.text, &why)) << c.name;
        // A refusal must also fill in the reason.
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(AdminProtocol, ACutOrGarbledReplyGivesWhatCouldBeRead) {
    Answer removed;
    removed.path = "/a\nb";
    Answer kept;
    kept.kind = Answer::Kind::kept;
    kept.index = 1;
    kept.path = "/c";
    kept.error = 116;
    kept.reason = Reason::changed;
    kept.where = "/c";
    const std::string whole =
        std::string(kGreeting) + "\n" + encodeAnswer(removed) + encodeAnswer(kept) + "end\n";
    Reply r = parseReply(whole);
    EXPECT_TRUE(r.greeted);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(r.answers.size(), 2u);
    EXPECT_EQ(r.answers[0].path, "/a\nb");
    EXPECT_EQ(r.answers[1].reason, Reason::changed);
    EXPECT_EQ(r.garbled, 0u);

    // The last 10 characters are the 4 of the end line and 6 from the tail of the "kept" line. The
    // first answer is complete and survives, the second counts as garbled, and the missing end
    // shows that the reply was cut.
    Reply cut = parseReply(whole.substr(0, whole.size() - 10));
    EXPECT_FALSE(cut.ended);
    EXPECT_EQ(cut.answers.size(), 1u) << "the line cut in the middle says nothing";
    EXPECT_EQ(cut.garbled, 1u);

    // Four lines are broken in different ways: an index that is no number, an unknown reason, a
    // bad escape and plain noise. Each is counted and none becomes an answer, so damage cannot be
    // taken for a removal, while the end line after them is still recognised.
    Reply garbled = parseReply(std::string(kGreeting) + "\nremoved x /a\nkept 0 /a 5 bogus /a\n" +
                               "removed 0 /a%zz\n\x01\xFF\nend\n");
    EXPECT_TRUE(garbled.ended);
    EXPECT_TRUE(garbled.answers.empty());
    EXPECT_EQ(garbled.garbled, 4u);

    // The line is well formed, but without the greeting it could come from any program, so it must
    // not count as a removal.
    Reply stranger = parseReply("removed 0 /a\nend\n");
    EXPECT_FALSE(stranger.greeted);
    EXPECT_TRUE(stranger.answers.empty()) << "nothing counts before the greeting";
}

// --- Removal by identity -----------------------------------------------------

TEST(AdminHelperProgram, RemovesOnlyTheFilesThatWereConfirmed) {
    TempDir dir("kelvara-helper");
    for (const char* d :
         {"kept/changed", "kept/owner", "gone/folder/deep", "victim", "way", "spare"})
        ASSERT_TRUE(makeDirs(dir / d));
    ASSERT_TRUE(writeText(dir / "gone/folder/deep/f", "x"));
    ASSERT_TRUE(writeText(dir / "gone/file", "x"));
    ASSERT_TRUE(writeText(dir / "victim/precious", "keep"));
    ASSERT_TRUE(writeText(dir / "way/item", "x"));
    ASSERT_TRUE(writeText(dir / "kept/owner/f", "x"));

    const std::vector<std::string> paths = {
        dir / "gone/folder", dir / "gone/file", dir / "kept/changed",  dir / "kept/owner",
        dir / "way/item",    dir / "absent",    dir / "gone/../victim"};
    auto items = identify(paths);
    // After the confirmation: a folder replaced by another of the same name,
    // an owner changed, a folder on the way swapped for a link to a victim.
    ASSERT_TRUE(writeText(dir / "spare/new", "new"));
    // `spare` already existed beside the confirmed folder, so the two have different inodes.
    // Creating a new folder after the rmdir could have been given the freed inode again, and the
    // replacement would then go unnoticed.
    ASSERT_EQ(::rmdir(paths[2].c_str()), 0);
    ASSERT_EQ(::rename((dir / "spare").c_str(), paths[2].c_str()), 0);
    // Device and inode stay the same here, so only the owner recorded in the identity gives the
    // change away. Giving a file to another user needs root's privilege.
    ASSERT_EQ(::chown(paths[3].c_str(), 65534, 65534), 0);
    ASSERT_TRUE(fixtures::removeTree(dir / "way"));
    // The path `way/item` now leads through the link to a real file in `victim`, written next, so
    // a removal that followed links would find something to delete.
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "way").c_str()), 0);
    ASSERT_TRUE(writeText(dir / "victim/item", "not the confirmed one"));
    // Made-up numbers give the absent path a complete identity, so the request is accepted and the
    // item fails on the disk with ENOENT.
    items[5] = {paths[5], 1, 2, 0, 0};
    // This path borrows the identity of `gone/folder`, but the expected answer is `invalid`: a
    // path with ".." in it is refused for its form, whatever identity comes with it.
    items[6] = {paths[6], items[0].dev, items[0].ino, 0, 0};

    const ShellResult r = runHelper(encodeRequest(removal(items)));
    // Status 1 means the request was carried out but something was kept; other tests here expect 0
    // when everything went and 2 when the request was refused as a whole.
    EXPECT_EQ(r.status, 1) << r.err;
    const Reply reply = parseReply(r.out);
    ASSERT_TRUE(reply.ended) << r.out;
    ASSERT_EQ(reply.answers.size(), paths.size()) << r.out;
    // The rows follow the order of `paths`. In the rows for removed items the reason and error
    // only fill the fields, since the loop compares them for kept items alone.
    const struct {
        Answer::Kind kind;
        Reason reason;
        int error;
    } expected[] = {
        {Answer::Kind::removed, Reason::removal, 0},
        {Answer::Kind::removed, Reason::removal, 0},
        {Answer::Kind::kept, Reason::changed, ESTALE},
        {Answer::Kind::kept, Reason::owner, EPERM},
        {Answer::Kind::kept, Reason::link, ELOOP},
        {Answer::Kind::kept, Reason::removal, ENOENT},
        {Answer::Kind::kept, Reason::invalid, EINVAL},
    };
    // The size was asserted above, so indexing is in range. Each item has exactly one answer, in
    // request order, and a failure does not stop the items after it.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const Answer& a = reply.answers[i];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.path, paths[i]);
        EXPECT_EQ(a.kind, expected[i].kind);
        if (a.kind == Answer::Kind::kept) {
            EXPECT_EQ(a.reason, expected[i].reason);
            EXPECT_EQ(a.error, expected[i].error);
        }
    }
    EXPECT_FALSE(exists(paths[0]));
    EXPECT_FALSE(exists(paths[1]));
    EXPECT_EQ(readText(paths[2] + "/new"), "new");
    EXPECT_TRUE(exists(paths[3] + "/f"));
    EXPECT_EQ(readText(dir / "victim/item"), "not the confirmed one");
    EXPECT_EQ(readText(dir / "victim/precious"), "keep");
}

// Three items are judged separately: a folder above the home and the key folder are refused, while
// the cache goes although it lies inside the refused `users` folder.
TEST(AdminHelperProgram, KeepsTheProtectedPlacesAsTheUnprivilegedRemovalDoes) {
    TempDir dir("kelvara-helper-places");
    const std::string home = dir / "users/me";
    ASSERT_TRUE(makeDirs(home + "/.ssh"));
    ASSERT_TRUE(writeText(home + "/.ssh/id_ed25519", "key"));
    ASSERT_TRUE(makeDirs(home + "/.cache/thumbs"));
    ASSERT_TRUE(writeText(home + "/.cache/thumbs/t.png", "x"));
    // The items: a folder holding the home, the key folder, and a cache.
    const std::vector<std::string> paths = {dir / "users", home + "/.ssh", home + "/.cache/thumbs"};
    Shell::RunOptions options;
    options.input = encodeRequest(removal(identify(paths)));
    // HOME tells the helper which home to protect. The one used here is inside the temporary
    // folder, so the real home of the user running the tests would not cover it.
    options.environment = {"HOME=" + home};
    const ShellResult r = Shell::run({KELVARA_ADMIN_HELPER, {}}, options);
    const Reply reply = parseReply(r.out);
    ASSERT_EQ(reply.answers.size(), 3u) << r.out << r.err;
    EXPECT_EQ(reply.answers[0].reason, Reason::protectedPlace);
    EXPECT_EQ(reply.answers[1].reason, Reason::protectedPlace);
    EXPECT_EQ(reply.answers[2].kind, Answer::Kind::removed);
    EXPECT_EQ(readText(home + "/.ssh/id_ed25519"), "key");
    EXPECT_FALSE(exists(home + "/.cache/thumbs"));
}

TEST(AdminHelperProgram, NeverEntersAVolumeMountedBelowAnItem) {
    if (!kPrivateMounts) GTEST_SKIP() << "needs a private mount namespace";
    TempDir dir("kelvara-helper-mount");
    ASSERT_TRUE(makeDirs(dir / "item/inner"));
    ASSERT_TRUE(writeText(dir / "item/own", "x"));
    // Declared after `dir`, so it is destroyed first and the mount object is gone before the
    // temporary folder is cleaned up.
    fixtures::TmpfsMount volume(dir / "item/inner");
    ASSERT_TRUE(volume.mounted()) << volume.error();
    ASSERT_TRUE(writeText(dir / "item/inner/on-the-volume", "keep"));
    // The helper shares this namespace (a child of the test program).
    const ShellResult r = runHelper(encodeRequest(removal(identify({dir / "item"}))));
    const Reply reply = parseReply(r.out);
    ASSERT_EQ(reply.answers.size(), 1u) << r.out;
    // The item is reported as kept because its folder could not go, yet the file `own` has been
    // deleted. A kept answer therefore does not mean that the item is untouched; `where` names the
    // place that stopped the removal.
    EXPECT_EQ(reply.answers[0].kind, Answer::Kind::kept);
    EXPECT_EQ(reply.answers[0].error, EXDEV);
    EXPECT_EQ(reply.answers[0].where, dir / "item/inner");
    EXPECT_EQ(readText(dir / "item/inner/on-the-volume"), "keep");
    EXPECT_FALSE(exists(dir / "item/own")) << "what is on the item's own volume goes";
}

TEST(AdminHelperProgram, HostileNamesAndAHundredThousandItemsThroughOnePrompt) {
    TempDir dir("kelvara-helper-many");
    // The names mix shell syntax, option and terminal sequences, bytes that are not UTF-8, and
    // words that the protocol itself uses, such as "end" and "%41".
    const std::vector<std::string> hostile = {"with space",
                                              "single'quote",
                                              "double\"quote",
                                              "back\\slash",
                                              "dollar$(touch m1)",
                                              "semi; touch m3",
                                              "new\nline",
                                              "bytes\xFF\xFE",
                                              "-rf",
                                              "%41",
                                              "~",
                                              "end",
                                              "\x1B[2J"};
    std::vector<std::string> paths;
    for (const auto& n : hostile) {
        paths.push_back(dir / n);
        ASSERT_TRUE(writeText(paths.back(), "x"));
    }
    ASSERT_TRUE(makeDirs(dir / "many"));
    for (int i = 0; i < 100'000; ++i) {
        // Every seventh name, from 0 on, also contains a newline and a space, so the escaping is
        // exercised throughout the long request and not just at its start.
        paths.push_back(dir / "many/" + std::to_string(i) + (i % 7 == 0 ? "\nx y" : ""));
        const int fd = ::open(paths.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(writeText(dir / "bystander", "stay"));
    ASSERT_TRUE(writeText(dir / "other", "other"));
    auto items = Cleaner::identify(paths);
    // One item was replaced since (another file moved in): it alone stays.
    const std::string replaced = paths[5000];
    // The 13 hostile names come first, so index 5000 is the file `many/4987`. The rename leaves
    // its path as it was and puts another inode behind it.
    ASSERT_EQ(::rename((dir / "other").c_str(), replaced.c_str()), 0);

    const ToolConfig tools = grantingPrompt(dir);
    Cleaner::AdminDeletion d = Cleaner::removeAsAdministrator(items, tools);
    EXPECT_EQ(d.outcome, RunOutcome::done);
    // A single "x" line shows that all 100,013 items went through one prompt.
    EXPECT_EQ(readText(tools.pkexec + ".prompts"), "x\n");
    EXPECT_EQ(d.items.deleted.size(), paths.size() - 1);
    ASSERT_EQ(d.items.failed.size(), 1u);
    EXPECT_EQ(d.items.failed[0].path, replaced);
    // Each item must be accounted for: 100,012 deleted, one failed, and none left without an
    // answer.
    EXPECT_TRUE(d.unanswered.empty());
    EXPECT_EQ(readText(replaced), "other");
    EXPECT_EQ(readText(dir / "bystander"), "stay");
    EXPECT_FALSE(exists(dir / "m1"));
    EXPECT_FALSE(exists(dir / "m3"));
}

TEST(AdminHelperProgram, ACutOrGarbledRequestRemovesNothing) {
    TempDir dir("kelvara-helper-cut");
    ASSERT_TRUE(writeText(dir / "a", "x"));
    // The cut variants still contain a complete and valid line for `a`. The file survives because
    // nothing is removed until the whole request has been accepted; even an "end" without its
    // newline counts as cut.
    const std::string whole = encodeRequest(removal(identify({dir / "a"})));
    for (const std::string& text :
         {whole.substr(0, whole.size() - 4), whole.substr(0, whole.size() - 1),
          whole + "remove 1 2 3 /x\n", std::string("KELVARA-ADMIN 1\nremove 1 2 3 /a b\nend\n")}) {
        const ShellResult r = runHelper(text);
        // The helper still replies in the protocol, marked as refused, so the caller can tell a
        // rejected request from a helper that never ran.
        EXPECT_EQ(r.status, 2);
        const Reply reply = parseReply(r.out);
        EXPECT_TRUE(reply.refused);
        EXPECT_TRUE(reply.answers.empty());
        EXPECT_TRUE(exists(dir / "a"));
    }
}

TEST(AdminHelperProgram, ATrashedItemTakesItsInfoFileAndSizeLineAlong) {
    TempDir dir("kelvara-helper-trash");
    const std::string trash = dir / "Trash";
    // In the Trash layout each entry in `files` has an info file of the same name in `info`, and
    // `directorysizes` holds one line per trashed folder. The second entry, `other`, shows that
    // only the removed item's records go.
    ASSERT_TRUE(makeDirs(trash + "/files/big/inner"));
    ASSERT_TRUE(makeDirs(trash + "/files/other"));
    ASSERT_TRUE(makeDirs(trash + "/info"));
    ASSERT_TRUE(writeText(trash + "/files/big/inner/f", "x"));
    ASSERT_TRUE(writeText(trash + "/info/big.trashinfo",
                          "[Trash Info]\nPath=/x/big\nDeletionDate=2026-12-01T10:00:00\n"));
    ASSERT_TRUE(writeText(trash + "/info/other.trashinfo",
                          "[Trash Info]\nPath=/x/other\nDeletionDate=2026-12-01T10:00:00\n"));
    ASSERT_TRUE(
        writeText(trash + "/directorysizes", "4096 1764583200 big\n4096 1764583200 other\n"));
    // The user's trash, as the helper running as root finds it.
    ASSERT_TRUE(fixtures::chownTree(trash, 65534, 65534));
    ASSERT_EQ(::chmod(trash.c_str(), 0700), 0);
    // Opened to others so that the trash's owner, who is not the owner of the temporary folder,
    // can reach the trash inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // The item is identified after the change of owner. An identity taken earlier would carry the
    // old owner, and the helper would keep the item.
    const ShellResult r = runHelper(encodeRequest(removal(identify({trash + "/files/big"}))));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(exists(trash + "/files/big"));
    EXPECT_FALSE(exists(trash + "/info/big.trashinfo"));
    EXPECT_TRUE(exists(trash + "/info/other.trashinfo"));
    EXPECT_EQ(readText(trash + "/directorysizes"), "4096 1764583200 other\n");
}

// --- Kelvara's side ----------------------------------------------------------

TEST(AdminRunnerTest, ADismissedPromptIsACancelButACommandsOwn126IsAFailure) {
    TempDir dir("kelvara-helper-prompt");
    ASSERT_TRUE(writeText(dir / "a", "x"));
    ToolConfig tools = grantingPrompt(dir);
    const auto items = Cleaner::identify({dir / "a"});

    // pkexec uses 126 and 127 for its own refusals, so the status alone is ambiguous. The third
    // case prints the greeting first, which proves that the helper had started, and its 126 is a
    // failure. The last shows that status 0 without a valid reply is no success.
    struct Case {
        const char* name;
        std::string pkexec;
        RunOutcome outcome;
    } cases[] = {
        {"dismissed", "echo 'Request dismissed' >&2\nexit 126\n", RunOutcome::cancelled},
        {"not authorised", "echo 'Not authorized' >&2\nexit 127\n", RunOutcome::notAuthorised},
        {"helper crashed", "printf 'KELVARA-ADMIN 1\\n'\nexit 126\n", RunOutcome::failed},
        {"garbage", "printf 'hello\\n'\nexit 0\n", RunOutcome::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is rewritten for each case while `items` is reused, which works because no
        // case removes the file.
        tools.pkexec = writeScript(dir / "pkexec-x", c.pkexec);
        const Cleaner::AdminDeletion d = Cleaner::removeAsAdministrator(items, tools);
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_TRUE(d.items.deleted.empty());
        EXPECT_TRUE(exists(dir / "a"));
    }
    tools.pkexec = dir / "nothing-here";
    EXPECT_EQ(Cleaner::removeAsAdministrator(items, tools).outcome, RunOutcome::unavailable);

    // A table command that itself exits 126 is reported as it ended.
    tools = grantingPrompt(dir);
    // With no system folders to search, a command is found only through `programs`, so the
    // machine's own tools cannot be run.
    tools.systemDirs.clear();
    const std::string journalctl = writeScript(dir / "journalctl", "echo own >&2\nexit 126\n");
    tools.programs["journalctl"] = journalctl;
    ShellResult r = AdminRunner::runCommand({"journal_vacuum", {}}, tools);
    // The command's 126 arrives inside the helper's reply, separate from the status of pkexec, so
    // it is not mistaken for a dismissed prompt.
    EXPECT_EQ(r.status, 126);
    EXPECT_EQ(r.outcome(), RunOutcome::failed);
    EXPECT_EQ(r.err, "own\n");
}

TEST(AdminRunnerTest, SeveralCommandsRunOneByOneEachWithItsOwnStatus) {
    TempDir dir("kelvara-helper-each");
    ToolConfig tools = grantingPrompt(dir);
    tools.systemDirs.clear();
    // The script logs its arguments, then exits 3 if the second one is "bad". For "good" the test
    // in brackets is false, the exit is skipped and the last echo runs.
    tools.programs["snap"] = writeScript(
        dir / "snap", "echo \"$*\" >> \"$0.ran\"\n[ \"$2\" = bad ] && exit 3\necho done $2\n");
    const auto results = AdminRunner::runCommands(
        {{"snap_remove", {"bad", "1"}}, {"snap_remove", {"good", "2"}}}, tools);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, 3);
    EXPECT_EQ(results[0].outcome(), RunOutcome::failed);
    EXPECT_EQ(results[1].status, 0);
    EXPECT_EQ(results[1].out, "done good\n");
    // The log shows that the second command ran after the first had failed, and that the bare
    // revision number was turned into a `--revision=` option.
    EXPECT_EQ(readText(tools.programs["snap"] + ".ran"),
              "remove bad --revision=1\nremove good --revision=2\n");
    EXPECT_EQ(readText(tools.pkexec + ".prompts"), "x\n");
    EXPECT_EQ(AdminRunner::combined(results).status, 3) << "a later success hides nothing";
}

TEST(AdminRunnerTest, TheTableTakesOnlyItsOwnCommandsWithStrictArguments) {
    TempDir dir("kelvara-helper-table");
    ToolConfig tools;
    tools.systemDirs.clear();
    tools.programs["snap"] = writeScript(dir / "snap", "exit 0\n");
    tools.programs["snapper"] = writeScript(dir / "snapper", "exit 0\n");
    tools.programs["journalctl"] = writeScript(dir / "journalctl", "exit 0\n");
    tools.programs["dpkg"] = writeScript(dir / "dpkg", "exit 0\n");
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    const std::string running = u.release;
    // Cuts the release at its last hyphen: "6.1.0-18-amd64" becomes "6.1.0-18". Shared header
    // packages carry only this shorter form, so a check for the full release would miss that they
    // belong to the running kernel.
    const std::string abi = running.substr(0, running.rfind('-'));
    // One bad argument refuses the whole command: a removable kernel package listed next to one of
    // the running kernel is not purged alone.
    struct Case {
        CommandItem item;
        std::optional<std::string> line;
    } cases[] = {
        {{"kernel_purge", {"linux-image-1.0.0-1-amd64", "linux-headers-1.0.0-1-common"}},
         dir / "dpkg --purge linux-image-1.0.0-1-amd64 linux-headers-1.0.0-1-common"},
        {{"kernel_purge", {"linux-modules-extra-5.15.0-91-generic"}},
         dir / "dpkg --purge linux-modules-extra-5.15.0-91-generic"},
        {{"kernel_purge", {"linux-image-" + running}}, std::nullopt},  // the running kernel
        {{"kernel_purge", {"linux-image-1.0.0-1-amd64", "linux-modules-" + running}}, std::nullopt},
        {{"kernel_purge", {"linux-headers-" + abi + "-common"}}, std::nullopt},
        {{"kernel_purge", {"linux-image-" + running + "-unsigned"}}, std::nullopt},
        {{"kernel_purge", {"linux-image-amd64"}}, std::nullopt},  // the metapackage
        {{"kernel_purge", {"bash"}}, std::nullopt},
        {{"kernel_purge", {"linux-image-1.0;rm"}}, std::nullopt},
        {{"kernel_purge", {"--force-all"}}, std::nullopt},
        {{"kernel_purge", {}}, std::nullopt},
        {{"snap_remove", {"core20", "2105"}}, dir / "snap remove core20 --revision=2105"},
        {{"snap_remove", {"-rf", "1"}}, std::nullopt},
        {{"snap_remove", {"a;b", "1"}}, std::nullopt},
        {{"snap_remove", {"core20", "1 2"}}, std::nullopt},
        {{"snap_remove", {"core20"}}, std::nullopt},
        {{"snapper_delete", {"root", "41", "42"}}, dir / "snapper -c root delete 41 42"},
        {{"snapper_delete", {"root", "--all"}}, std::nullopt},
        {{"snapper_delete", {"--config=x", "1"}}, std::nullopt},
        {{"journal_vacuum", {}}, dir / "journalctl --vacuum-time=2weeks"},
        {{"journal_vacuum", {"--vacuum-size=0"}}, std::nullopt},
        {{"sh", {"-c", "rm -rf /"}}, std::nullopt},
        {{"apt_clean", {}}, std::nullopt},  // not installed here
    };
    for (const auto& c : cases) {
        // Both sides are optional, so a refusal matches only an expected refusal and a built line
        // must match character for character.
        auto line = AdminHelper::commandLineFor(c.item, tools);
        EXPECT_EQ(line ? std::optional<std::string>(line->text()) : std::nullopt, c.line)
            << c.item.id;
    }
}

TEST(AdminRunnerTest, AStopEndsTheCommandAndSkipsTheRest) {
    TempDir dir("kelvara-helper-stop");
    ToolConfig tools = grantingPrompt(dir);
    tools.systemDirs.clear();
    // The shell writes its process number and then becomes `sleep` through exec, so the number in
    // the file stays that of the running command.
    tools.programs["snap"] = writeScript(dir / "snap", "echo $$ > \"$0.pid\"\nexec sleep 100000\n");
    Shell::StopFlag stop = Shell::makeStopFlag();
    // Waits for the pid file so that the stop hits a command already running. After 200 tries of
    // 20 ms, about 4 seconds, it stops anyway, so the test cannot wait for the long sleep.
    std::thread stopper([&] {
        for (int i = 0; i < 200 && !exists(tools.programs["snap"] + ".pid"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop->store(true);
    });
    const auto results = AdminRunner::runCommands(
        {{"snap_remove", {"a", "1"}}, {"snap_remove", {"b", "2"}}}, tools, stop);
    // Joined before the first assertion that can leave the test, because destroying a thread that
    // is still joinable ends the program.
    stopper.join();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome(), RunOutcome::cancelled);
    // The second command was skipped, yet it has a result of its own, so results still match
    // commands by position.
    EXPECT_EQ(results[1].outcome(), RunOutcome::cancelled);
    const std::string stat = readText(
        "/proc/" + std::to_string(std::stol(readText(tools.programs["snap"] + ".pid"))) + "/stat");
    // The name in parentheses may itself contain spaces or parentheses, so the search is for the
    // last one. In "12 (sleep) Z" the state letter is two places after it. Z is accepted because a
    // killed process keeps its entry until its parent collects it.
    const std::size_t paren = stat.rfind(')');
    ASSERT_FALSE(readText(tools.programs["snap"] + ".pid").empty());
    EXPECT_TRUE(stat.empty() || (paren != std::string::npos && stat[paren + 2] == 'Z'))
        << "the stopped command is gone";
}

}  // namespace
}  // namespace kelvara
