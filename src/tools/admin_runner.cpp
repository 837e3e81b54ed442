// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/path_text.h"
#include "tools/admin_helper.h"

#ifndef KELVARA_INSTALLED_ADMIN_HELPER
#define KELVARA_INSTALLED_ADMIN_HELPER "/usr/libexec/kelvara/kelvara-admin-helper"
#endif

namespace kelvara::AdminRunner {

namespace {

bool isProgram(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string ownFolder() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(PathText::parentFolder(std::string(buf, static_cast<std::size_t>(n))));
}

ShellResult fromAnswer(const AdminProtocol::Answer& a) {
    ShellResult r{a.status, a.out, a.err, a.signal};
    switch (a.how) {
        case AdminProtocol::How::exited:
        case AdminProtocol::How::killed:
            // The command's own status, 126 included: only pkexec's tells a dismissal.
            r.marked = a.status == 0 ? RunOutcome::done : RunOutcome::failed;
            break;
        case AdminProtocol::How::timeout:
            r.marked = RunOutcome::failed;
            r.timedOut = true;
            break;
        case AdminProtocol::How::stopped:
            r.marked = RunOutcome::cancelled;
            break;
        case AdminProtocol::How::unavailable:
            r.marked = RunOutcome::unavailable;
            if (r.status == 0) r.status = -1;
            break;
    }
    return r;
}

}  // namespace

std::string helperPath(const ToolConfig& tools) {
    if (!tools.adminHelper.empty()) return tools.adminHelper;
    const std::string own = ownFolder();
    std::vector<std::string> candidates;
    if (!own.empty())
        candidates.push_back(std::string(PathText::parentFolder(own)) + "/libexec/kelvara/" +
                             AdminHelper::kProgramName);
    candidates.push_back(KELVARA_INSTALLED_ADMIN_HELPER);
    if (!own.empty()) candidates.push_back(own + "/" + AdminHelper::kProgramName);
    for (const auto& c : candidates)
        if (isProgram(c)) return c;
    return {};
}

std::string encodePrograms(const ToolConfig& tools) {
    std::string text = "tools";
    for (const auto& d : tools.systemDirs) text += "\ndir " + AdminProtocol::encodeField(d);
    for (const auto& [name, path] : tools.programs)
        text += "\nprogram " + AdminProtocol::encodeField(name) + " " +
                AdminProtocol::encodeField(path);
    return text;
}

void decodePrograms(const std::string& text, ToolConfig& tools) {
    if (text.rfind("tools", 0) != 0) return;
    tools.systemDirs.clear();
    tools.programs.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        start = nl + 1;
        if (line.rfind("dir ", 0) == 0) {
            if (auto d = AdminProtocol::decodeField(line.substr(4))) tools.systemDirs.push_back(*d);
        } else if (line.rfind("program ", 0) == 0) {
            const std::size_t sp = line.find(' ', 8);
            if (sp == std::string::npos) continue;
            auto name = AdminProtocol::decodeField(line.substr(8, sp - 8));
            auto path = AdminProtocol::decodeField(line.substr(sp + 1));
            if (name && path) tools.programs[*name] = *path;
        }
    }
}

Result send(const AdminProtocol::Request& request, const ToolConfig& tools,
            const Shell::StopFlag& stop) {
    Result result;
    if (tools.runningAsRoot) {
        // Already root: the same code, in this process, without a prompt.
        result.reply.greeted = true;
        AdminHelper::handle(request, tools, stop, [&](const AdminProtocol::Answer& a) {
            result.reply.answers.push_back(a);
        });
        result.reply.ended = true;
        result.outcome = stop && stop->load() ? RunOutcome::cancelled : RunOutcome::done;
        return result;
    }
    const std::string helper = helperPath(tools);
    if (helper.empty()) {
        result.run = ShellResult{-1, "", std::string("cannot find ") + AdminHelper::kProgramName};
        result.outcome = RunOutcome::unavailable;
        return result;
    }
    AdminProtocol::Request held = request;
    held.hold = true;
    Shell::RunOptions options;
    options.input = AdminProtocol::encodeRequest(held);
    options.holdInput = true;  // its end is the helper's word to stop
    options.stop = stop;
    options.environment.push_back(std::string(kProgramsVariable) + "=" + encodePrograms(tools));
    result.run = Shell::run(Shell::CommandLine{tools.pkexec, {helper}}, options);
    result.reply = AdminProtocol::parseReply(result.run.out);
    const ShellResult& r = result.run;
    if (!result.reply.greeted) {
        // The helper never spoke: what pkexec said is all there is.
        if (r.outcome() == RunOutcome::cancelled || r.status == 126)
            result.outcome = RunOutcome::cancelled;
        else if (r.status == 127)
            result.outcome = RunOutcome::notAuthorised;
        else if (r.status < 0)
            result.outcome = RunOutcome::unavailable;
        else
            result.outcome = RunOutcome::failed;
        result.run.marked = result.outcome;
        return result;
    }
    if (result.reply.refused || !result.reply.ended)
        result.outcome =
            r.outcome() == RunOutcome::cancelled ? RunOutcome::cancelled : RunOutcome::failed;
    else
        result.outcome =
            r.outcome() == RunOutcome::cancelled ? RunOutcome::cancelled : RunOutcome::done;
    return result;
}

std::vector<ShellResult> commandResults(const Result& sent,
                                        const std::vector<std::size_t>& indices) {
    std::vector<ShellResult> out(indices.size());
    std::vector<bool> answered(indices.size(), false);
    for (const auto& a : sent.reply.answers) {
        if (a.kind != AdminProtocol::Answer::Kind::ran) continue;
        const auto at = std::find(indices.begin(), indices.end(), a.index);
        if (at == indices.end()) continue;
        const auto i = static_cast<std::size_t>(at - indices.begin());
        out[i] = fromAnswer(a);
        answered[i] = true;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (answered[i]) continue;
        ShellResult r = sent.run;
        if (sent.reply.greeted) r.out.clear();  // the helper's lines, not the command's
        if (sent.reply.refused) r.err += "\nrefused: " + *sent.reply.refused;
        r.marked = sent.outcome == RunOutcome::done ? RunOutcome::failed : sent.outcome;
        if (r.status == 0) r.status = -1;
        out[i] = std::move(r);
    }
    return out;
}

std::vector<ShellResult> runCommands(const std::vector<AdminProtocol::CommandItem>& commands,
                                     const ToolConfig& tools, const Shell::StopFlag& stop) {
    AdminProtocol::Request request;
    std::vector<std::size_t> indices;
    for (const auto& c : commands) {
        AdminProtocol::RequestLine line;
        line.kind = AdminProtocol::RequestLine::Kind::run;
        line.run = c;
        indices.push_back(request.lines.size());
        request.lines.push_back(std::move(line));
    }
    return commandResults(send(request, tools, stop), indices);
}

ShellResult runCommand(const AdminProtocol::CommandItem& command, const ToolConfig& tools,
                       const Shell::StopFlag& stop) {
    return runCommands({command}, tools, stop).front();
}

ShellResult combined(const std::vector<ShellResult>& results) {
    ShellResult all;
    bool decided = false;
    for (const auto& r : results) {
        all.out += r.out;
        all.err += r.err;
        if (!decided && r.outcome() != RunOutcome::done) {
            decided = true;
            all.status = r.status;
            all.signal = r.signal;
            all.marked = r.outcome();
            all.timedOut = r.timedOut;
        }
    }
    return all;
}

std::optional<Shell::CommandLine> commandLineFor(const AdminProtocol::CommandItem& command,
                                                 const ToolConfig& tools) {
    return AdminHelper::commandLineFor(command, tools);
}

}  // namespace kelvara::AdminRunner
