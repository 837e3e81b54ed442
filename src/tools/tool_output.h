// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what external programs print: the one home of every reader of
// their output (flatpak, snap, snapper, timeshift, tmutil, simctl). Each
// reader is a plain function of the text, text in and values out; none runs
// a program or reads a file. They never fail loudly: what they cannot read
// is left out, and, where a problems list is given, a note about it is
// left for the activity log. Every reader of outside text has a fuzz target
// (tests/fuzz).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"

namespace kelvara {

// One file-system snapshot, as Snapper or Timeshift lists it.
struct FsSnapshot {
    std::string tool;                       // "snapper" or "timeshift"
    std::string config;                     // Snapper's configuration ("root"); empty for Timeshift
    std::string id;                         // Snapper's number, Timeshift's snapshot name
    std::string date;                       // as the tool prints it
    std::string description;                // may be empty
    bool deletable = true;                  // false for the running system and the default snapshot
    std::optional<std::int64_t> usedBytes;  // what Snapper says deleting would free

    // One text that names the snapshot everywhere (rows, selections,
    // confirmations): "root #42", or Timeshift's name.
    std::string key() const;
    bool operator==(const FsSnapshot&) const = default;
};

// One installed Flatpak runtime.
struct FlatpakRuntime {
    std::string installation;  // "user", "system" or another installation's name
    std::string id;            // "org.gnome.Platform"
    std::string arch;          // "x86_64"
    std::string branch;        // "46"
    std::string folder;        // its deployed folder; empty when unknown
    std::int64_t sizeBytes = 0;
    std::vector<std::string> usedBy;  // application ids, sorted

    std::string ref() const { return "runtime/" + id + "/" + arch + "/" + branch; }
    bool operator==(const FlatpakRuntime&) const = default;
};

namespace ToolOutput {

// --- Lines, fields and notes ---
// The views returned point into the argument: keep it alive while using them.

// The text's lines, split at "\n", each without a trailing "\r". No line
// after a final "\n"; none at all for empty text.
std::vector<std::string_view> lines(std::string_view text);

// The lines split at "\r" or "\n", blanks (space, tab) trimmed, blank ones
// left out.
std::vector<std::string_view> nonBlankLines(std::string_view text);

// The text without spaces, tabs, "\r" and "\n" at either end.
std::string_view trimmed(std::string_view text);

// The pieces of a line between runs of the separators, at most `most` of them
// (the rest of the line is then not looked at).
std::vector<std::string> fields(std::string_view line, std::size_t most = std::string_view::npos,
                                std::string_view separators = " \t\r");

// The first line that is not blank, trimmed; "" for blank text. What a
// problem note quotes of a tool's error output.
std::string firstLine(std::string_view text);

// What a run printed, its output then its errors, trimmed at both ends: the
// words a failure is explained with.
std::string outputText(const ShellResult& result);

// The last `count` non-empty lines of a run's standard output and error,
// joined with line breaks.
std::string lastLines(const ShellResult& result, std::size_t count = 5);

// Whether a tool's words say it refused for want of rights ("Permission
// denied", "No permissions", polkit's "AccessDenied"...).
bool mentionsPermission(std::string_view text);

// Appends a note when problems is given.
void note(std::vector<std::string>* problems, std::string text);

// "WHAT: 読み取れない行を N 行読み飛ばしました" (of lines) or "WHAT: 読み取れない
// 項目を N 件読み飛ばしました" (of items), when N is not 0.
void noteSkipped(std::vector<std::string>* problems, std::string_view what, std::size_t skipped);
void noteSkippedItems(std::vector<std::string>* problems, std::string_view what,
                      std::size_t skipped);

// --- Pieces the readers accept ---

// 1 to 18 decimal digits: a count that fits a signed 64-bit number.
bool isDecimalNumber(std::string_view s);

// A piece of a Flatpak ref (id, arch, branch, installation): what flatpak
// itself accepts, and nothing a shell or a command line could take for
// something else (no leading "-" or ".").
bool isFlatpakRefPiece(std::string_view s);

// --- Readers ---

// `rm`'s error output: how many of its lines say the system refused
// ("Operation not permitted"), one line for each item it kept that way.
int refusedRemovals(std::string_view err);

// `tmutil listlocalsnapshots /`: the dates of the local Time Machine
// snapshots, in the order listed.
std::vector<std::string> timeMachineSnapshots(const std::string& out);

// `xcrun simctl runtime list -j`: the simulator runtimes, largest first
// (stable); empty for any other shape of document.
std::vector<SimRuntime> simulatorRuntimes(const std::string& json);

// One CSV record set (RFC 4180 quoting, "," separator) as rows of fields;
// nothing when the text is not well-formed CSV.
std::optional<std::vector<std::vector<std::string>>> csvRows(const std::string& text);

// `snapper --csvout list-configs`: the configuration names.
std::vector<std::string> snapperConfigs(const std::string& csv,
                                        std::vector<std::string>* problems = nullptr);
// `snapper --jsonout list --all-configs --columns ...`: the snapshots of
// every configuration, snapshot 0 ("current", the live system) left out.
std::vector<FsSnapshot> snapperSnapshots(const std::string& json,
                                         std::vector<std::string>* problems = nullptr);
// The configurations named in that JSON document (also those without snapshots).
std::vector<std::string> snapperListConfigs(const std::string& json);

// `timeshift --list`: the snapshot table below its status lines.
std::vector<FsSnapshot> timeshiftSnapshots(const std::string& text,
                                           std::vector<std::string>* problems = nullptr);

// `flatpak list --runtime --columns=installation,application,arch,branch`
std::vector<FlatpakRuntime> flatpakRuntimes(const std::string& text,
                                            std::vector<std::string>* problems = nullptr);
// `flatpak list --app --columns=application,runtime`: application id and
// the runtime it runs on ("org.gnome.Platform/x86_64/46").
std::vector<std::pair<std::string, std::string>> flatpakApps(
    const std::string& text, std::vector<std::string>* problems = nullptr);

// `snap list --all`: the (name, revision) pairs whose notes say "disabled".
std::vector<std::pair<std::string, std::string>> disabledSnapRevisions(
    const std::string& text, std::vector<std::string>* problems = nullptr);

}  // namespace ToolOutput
}  // namespace kelvara
