// SPDX-License-Identifier: GPL-3.0-or-later
// Removes the given paths for good through the engine's deletion, as the
// window's "delete for good" does, and exits 0 only when every one is gone.
// The deletion benchmark times it against rm -rf of the same trees, and the
// administrator path (the helper, run directly as the current user) against
// the unprivileged one, each item of a folder a confirmed item of its own.
//   kelvara_remove_bench PATH...
//   kelvara_remove_bench --items FOLDER          every entry of FOLDER, unprivileged
//   kelvara_remove_bench --admin-items HELPER FOLDER
//                                                the same through the helper
#include <cstdio>
#include <string>
#include <vector>

#include "tools/admin_protocol.h"
#include "tools/cleaner.h"
#include "tools/shell.h"

namespace {

int report(const kelvara::DeleteOutcome& out) {
    for (const auto& f : out.failed)
        std::fprintf(stderr, "kelvara_remove_bench: %s\n", f.error.description.c_str());
    return out.failed.empty() ? 0 : 1;
}

// What the administrator retry does, less the prompt: each item looked at,
// the request written, the helper run, its answers read.
int throughHelper(const std::string& helper, const std::vector<std::string>& paths) {
    using namespace kelvara;
    AdminProtocol::Request request;
    for (const auto& id : Cleaner::identify(paths)) {
        AdminProtocol::RequestLine line;
        line.remove = {id.path, {id.dev, id.ino, id.uid}};
        request.lines.push_back(std::move(line));
    }
    const ShellResult r = Shell::runWithInput(helper, {}, AdminProtocol::encodeRequest(request));
    const AdminProtocol::Reply reply = AdminProtocol::parseReply(r.out);
    std::size_t removed = 0;
    for (const auto& a : reply.answers)
        if (a.kind == AdminProtocol::Answer::Kind::removed) ++removed;
    if (!reply.ended || removed != paths.size()) {
        std::fprintf(stderr, "kelvara_remove_bench: the helper removed %zu of %zu (%s)\n", removed,
                     paths.size(), r.err.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--items")
        return report(kelvara::Cleaner::deleteItems(kelvara::Cleaner::contents(args[1]), true, {}));
    if (args.size() == 3 && args[0] == "--admin-items")
        return throughHelper(args[1], kelvara::Cleaner::contents(args[2]));
    if (args.empty()) {
        std::fprintf(stderr, "usage: kelvara_remove_bench PATH...\n");
        return 2;
    }
    return report(kelvara::Cleaner::deleteItems(args, true, {}));
}
