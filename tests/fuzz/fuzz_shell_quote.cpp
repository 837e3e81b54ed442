// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the shell quoting by round trip through a real /bin/sh: a word made
// by Shell::quoteWord, an administrator rm line and a snapshot deletion line
// must hand the shell exactly the original bytes. NUL cannot stand in an
// argument or a command line, so inputs are cut at the first NUL; the
// script-runner escaping is checked by undoing it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/spawn.h"
#include "tools/cleaner.h"
#include "tools/shell.h"
#include "tools/snapshot_tools.h"

namespace {

// Runs /bin/sh -c line (started as the program starts every other) and
// returns its standard output.
std::string shellOutput(const std::string& line) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    const auto child = kelvara::Platform::spawn("/bin/sh", {"-c", line}, {.out = fds[1]});
    close(fds[1]);
    if (child.pid <= 0) std::abort();
    std::string out;
    char buf[4096];
    ssize_t n;
    // libFuzzer's time-out alarm interrupts reads: retry, never cut the output.
    while ((n = read(fds[0], buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            std::abort();
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    kelvara::Platform::waitFor(child.pid);
    return out;
}

// A program that prints each of its arguments followed by a NUL byte.
const std::string& argvPrinter() {
    static kelvara::fixtures::TempDir dir("kelvara-fuzz-sh");
    static std::string path = [] {
        std::string p = dir.path() + "/print args";  // a space, so the tool path needs quoting too
        kelvara::fixtures::writeText(p, "#!/bin/sh\nprintf '%s\\0' \"$@\"\n", 0755);
        return p;
    }();
    return path;
}

std::string unescapeAppleScript(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (s[i] == '"' || s[i] == '\\') {
            std::abort();  // an unescaped quote or a lone backslash would end the literal
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    std::string text = raw.substr(0, raw.find('\0'));

    // 1. One word.
    std::string word = kelvara::Shell::quoteWord(text);
    if (shellOutput("printf %s " + word) != text) {
        std::fprintf(stderr, "quoteWord round trip failed\n");
        std::abort();
    }

    // 2. The administrator deletion line, with rm swapped for the printer.
    // Split the input in two paths at the first line break or 0x01.
    std::string a = text, b = "second";
    if (auto cut = text.find_first_of("\n\x01"); cut != std::string::npos) {
        a = text.substr(0, cut);
        b = text.substr(cut + 1);
    }
    std::string line = kelvara::Cleaner::adminCommandLine({a, b});
    const std::string prefix = "/bin/rm -rf ";
    if (line.compare(0, prefix.size(), prefix) != 0) std::abort();
    std::string printed =
        shellOutput(kelvara::Shell::quoteWord(argvPrinter()) + " " + line.substr(prefix.size()));
    if (printed != a + std::string(1, '\0') + b + std::string(1, '\0')) {
        std::fprintf(stderr, "adminCommandLine round trip failed\n");
        std::abort();
    }

    // 3. The snapshot deletion line, with tmutil pointed at the printer.
    kelvara::ToolConfig tools;
    tools.tmutil = argvPrinter();
    std::string snap = shellOutput(kelvara::SnapshotTools::deleteCommandLine({a, b}, tools));
    std::string nul(1, '\0');
    if (snap != "deletelocalsnapshots" + nul + a + nul + "deletelocalsnapshots" + nul + b + nul) {
        std::fprintf(stderr, "deleteCommandLine round trip failed\n");
        std::abort();
    }

    // 4. The script runner's string literal gives back the command line.
    if (unescapeAppleScript(kelvara::Shell::appleScriptEscape(line)) != line) std::abort();
    std::string script = kelvara::Shell::adminScript(line);
    const std::string head = "do shell script \"", tail = "\" with administrator privileges";
    if (script.compare(0, head.size(), head) != 0 || script.size() < head.size() + tail.size() ||
        script.compare(script.size() - tail.size(), tail.size(), tail) != 0)
        std::abort();
    if (unescapeAppleScript(
            script.substr(head.size(), script.size() - head.size() - tail.size())) != line)
        std::abort();
    return 0;
}
