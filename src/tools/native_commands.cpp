// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/native_commands.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>

#include "tools/admin_runner.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara::NativeCommands {

namespace {

using Rights = NativeCommand::Rights;
using Kind = NativeCommand::Kind;
using RunAs = ProgramFinder::RunAs;

std::vector<NativeCommand> makeTable() {
    return {
        {"journal_vacuum",
         "journal",
         {"journalctl"},
         {"--vacuum-time=2weeks"},
         Rights::administrator,
         Kind::fixed,
         "journalctl で古いログを削除 (直近 2 週間分を残す)…",
         "2 週間より古いアーカイブ済みのジャーナルファイル",
         "直近 2 週間のログと、書き込み中のジャーナルファイル"},
        {"apt_clean",
         "apt",
         {"apt-get"},
         {"clean"},
         Rights::administrator,
         Kind::fixed,
         "apt-get clean でパッケージキャッシュを削除…",
         "ダウンロード済みのパッケージファイル (/var/cache/apt/archives)",
         "インストール済みのパッケージとパッケージ一覧",
         // The archives lie inside /var/cache, which the system caches measure too.
         {"apt", "system_caches"}},
        {"docker_prune",
         "docker",
         {"docker"},
         {"system", "prune", "-f"},
         Rights::dockerGroup,
         Kind::fixed,
         "docker system prune で不要なデータを削除…",
         "停止中のコンテナ、使われていないネットワーク、タグのないイメージ、ビルドキャッシュ",
         "実行中のコンテナ、コンテナが使っているイメージ、タグ付きのイメージ、ボリューム"},
        {"docker_prune_all",
         "docker",
         {"docker"},
         {"system", "prune", "-a", "-f"},
         Rights::dockerGroup,
         Kind::fixed,
         "docker system prune -a で未使用のイメージもすべて削除…",
         "停止中のコンテナ、使われていないネットワーク、コンテナが使っていないすべてのイメージ "
         "(タグ付きのものも含む)、ビルドキャッシュ",
         "実行中のコンテナとそのイメージ、ボリューム。削除したイメージは次に使うときに再ダウンロー"
         "ドが必要です"},
        {"podman_prune",
         "podman",
         {"podman"},
         {"system", "prune", "-f"},
         Rights::user,
         Kind::fixed,
         "podman system prune で不要なデータを削除…",
         "停止中のコンテナ、使われていないポッドとネットワーク、タグのないイメージ、ビルドキャッシ"
         "ュ",
         "実行中のコンテナ、使われているイメージ、タグ付きのイメージ、ボリューム"},
        {"npm_cache_clean",
         "node_caches",
         {"npm"},
         {"cache", "clean", "--force"},
         Rights::user,
         Kind::fixed,
         "npm cache clean --force で npm のキャッシュを削除…",
         "npm のキャッシュ (~/.npm/_cacache)",
         "インストール済みのパッケージ (node_modules) と設定"},
        {"pnpm_store_prune",
         "node_caches",
         {"pnpm"},
         {"store", "prune"},
         Rights::user,
         Kind::fixed,
         "pnpm store prune で参照されていないパッケージを削除…",
         "どのプロジェクトからも参照されていない pnpm ストアのパッケージ",
         "プロジェクトが参照しているパッケージ"},
        {"pip_cache_purge",
         "python_caches",
         {"pip", "pip3"},
         {"cache", "purge"},
         Rights::user,
         Kind::fixed,
         "pip cache purge で pip のキャッシュを削除…",
         "pip のキャッシュ (ダウンロードとビルド済みの wheel)",
         "インストール済みのパッケージ"},
        {"conda_clean",
         "python_caches",
         {"conda"},
         {"clean", "--all", "-y"},
         Rights::user,
         Kind::fixed,
         "conda clean --all でキャッシュを削除…",
         "未使用のパッケージ、パッケージの tarball、インデックスのキャッシュ",
         "環境にインストールされたパッケージ"},
        {"go_clean",
         "rust_go",
         {"go"},
         {"clean", "-cache", "-modcache"},
         Rights::user,
         Kind::fixed,
         "go clean -cache -modcache でキャッシュを削除…",
         "Go のビルドキャッシュとモジュールキャッシュ",
         "ソースコードとインストール済みのコマンド。モジュールは次のビルドで再ダウンロードされま"
         "す"},
        {"snap_old_revisions",
         "snap",
         {"snap"},
         {},
         Rights::administrator,
         Kind::snapOldRevisions,
         "snap の古いリビジョンを削除…",
         "無効になっている古いリビジョン (snap remove NAME --revision=R)",
         "各パッケージの現在のリビジョンとそのデータ"},
    };
}

}  // namespace

const std::vector<NativeCommand>& all() {
    static const std::vector<NativeCommand> table = makeTable();
    return table;
}

std::vector<NativeCommand> forCategory(const std::string& categoryId) {
    std::vector<NativeCommand> out;
    for (const auto& c : all())
        if (c.categoryId == categoryId) out.push_back(c);
    return out;
}

std::vector<std::string> refreshedCategories(const NativeCommand& command) {
    if (command.refreshes.empty()) return {command.categoryId};
    return command.refreshes;
}

const NativeCommand* byId(const std::string& id) {
    for (const auto& c : all())
        if (c.id == id) return &c;
    return nullptr;
}

bool inDockerGroup() {
    if (::geteuid() == 0) return true;
    const group* g = ::getgrnam("docker");
    if (!g) return false;
    const gid_t docker = g->gr_gid;
    if (::getegid() == docker) return true;
    int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    n = ::getgroups(n, groups.data());
    return n > 0 && std::find(groups.begin(), groups.begin() + n, docker) != groups.begin() + n;
}

static bool needsAdministrator(const NativeCommand& c) {
    switch (c.rights) {
        case Rights::user:
            return false;
        case Rights::administrator:
            return true;
        case Rights::dockerGroup:
            return !inDockerGroup();
    }
    return true;
}

static std::optional<std::string> findProgram(const NativeCommand& c, const ToolConfig& tools,
                                              bool admin) {
    for (const auto& name : c.programs)
        if (auto p = ProgramFinder::find(name, tools, admin ? RunAs::administrator : RunAs::user))
            return p;
    return std::nullopt;
}

std::vector<NativeCommand> available(const std::string& categoryId, const ToolConfig& tools) {
    std::vector<NativeCommand> out;
    for (auto& c : forCategory(categoryId))
        if (findProgram(c, tools, needsAdministrator(c))) out.push_back(std::move(c));
    return out;
}

namespace {

void addLine(PreparedCommand& p, std::vector<std::string> args, AdminProtocol::CommandItem item) {
    Shell::CommandLine line{p.program, std::move(args)};
    if (!p.commandLine.empty()) p.commandLine += "\n";
    p.commandLine += line.text();
    p.lines.push_back(std::move(line));
    if (p.asAdministrator) p.adminCommands.push_back(std::move(item));
}

}  // namespace

std::optional<PreparedCommand> prepare(const NativeCommand& command, const ToolConfig& tools) {
    PreparedCommand p;
    p.command = command;
    p.asAdministrator = needsAdministrator(command);
    auto program = findProgram(command, tools, p.asAdministrator);
    if (!program) return std::nullopt;
    p.program = *program;
    p.args = command.args;
    if (command.kind == Kind::fixed) {
        addLine(p, p.args, {command.id, {}});
        return p;
    }
    // The snap revisions: listed as the user (snapd answers anyone), each
    // removed with its own command.
    Shell::RunOptions listing;
    listing.parsedOutput = true;
    listing.timeLimit = Shell::TimeLimit::listing;
    ShellResult listed = Shell::run(Shell::CommandLine{p.program, {"list", "--all"}}, listing);
    std::vector<std::pair<std::string, std::string>> revisions;
    if (listed.status == 0)
        revisions = ToolOutput::disabledSnapRevisions(listed.out, &p.problems);
    else
        p.problems.push_back("snap list --all: " + ToolOutput::lastLines(listed, 1));
    if (revisions.empty()) {
        p.nothingToDo = std::string("削除できる古いリビジョンはありません。");
        p.commandLine = Shell::CommandLine{p.program, {"list", "--all"}}.text();
        return p;
    }
    p.asAdministrator = true;
    for (const auto& [name, rev] : revisions)
        addLine(p, {"remove", name, "--revision=" + rev}, {"snap_remove", {name, rev}});
    return p;
}

std::vector<ShellResult> runEach(const PreparedCommand& prepared, const ToolConfig& tools,
                                 const Shell::StopFlag& stop) {
    if (prepared.nothingToDo) return {};
    if (prepared.asAdministrator)
        return AdminRunner::runCommands(prepared.adminCommands, tools, stop);
    std::vector<ShellResult> out;
    for (const auto& line : prepared.lines) {
        if (stop && stop->load()) {
            ShellResult skipped{-1, "", ""};
            skipped.marked = RunOutcome::cancelled;
            out.push_back(std::move(skipped));
            continue;
        }
        Shell::RunOptions options;
        options.timeLimit = Shell::TimeLimit::pruning;
        options.stop = stop;
        out.push_back(Shell::run(line, options));
    }
    return out;
}

ShellResult run(const PreparedCommand& prepared, const ToolConfig& tools,
                const Shell::StopFlag& stop) {
    if (prepared.nothingToDo) return ShellResult{0, "", ""};
    std::vector<ShellResult> each = runEach(prepared, tools, stop);
    if (each.size() == 1) return each.front();
    ShellResult all = AdminRunner::combined(each);
    // Several lines: each one's own result is told, so that a failure of
    // one is never hidden by the success of the next.
    all.out.clear();
    all.err.clear();
    for (std::size_t i = 0; i < each.size() && i < prepared.lines.size(); ++i) {
        const ShellResult& r = each[i];
        all.out += "$ " + prepared.lines[i].text() + "\n" + r.out;
        all.err += r.err;
        if (r.outcome() != RunOutcome::done)
            all.out +=
                "(" + prepared.lines[i].text() + ": 終了コード " + std::to_string(r.status) + ")\n";
    }
    return all;
}

}  // namespace kelvara::NativeCommands
