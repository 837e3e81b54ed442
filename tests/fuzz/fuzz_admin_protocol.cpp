// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes both readers of the administrator helper's line protocol: any bytes,
// never a crash. A request read is one the helper would carry out, so it must
// be written back to exactly the text it came from (one spelling per
// request); a reply read gives answers whose fields survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/admin_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvara::AdminProtocol;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto request = parseRequest(text))
        if (encodeRequest(*request) != text) std::abort();
    const Reply reply = parseReply(text);
    if (!reply.greeted && !reply.answers.empty()) std::abort();
    for (const auto& a : reply.answers) {
        const Reply again = parseReply(std::string(kGreeting) + "\n" + encodeAnswer(a) + "end\n");
        if (again.answers.size() != 1 || again.answers[0].path != a.path ||
            again.answers[0].out != a.out || again.answers[0].err != a.err ||
            again.answers[0].where != a.where)
            std::abort();
    }
    return 0;
}
