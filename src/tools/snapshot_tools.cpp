#include "tools/snapshot_tools.h"

#include "tools/shell.h"

namespace kelvara::SnapshotTools {

namespace {
constexpr std::string_view kPrefix = "com.apple.TimeMachine.";
constexpr std::string_view kSuffix = ".local";
}  // namespace

std::vector<std::string> parseList(const std::string& out) {
    std::vector<std::string> dates;
    std::size_t start = 0;
    while (start <= out.size()) {
        std::size_t end = out.find_first_of("\r\n", start);
        if (end == std::string::npos) end = out.size();
        std::string_view line(out.data() + start, end - start);
        start = end + 1;
        auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line.substr(0, kPrefix.size()) != kPrefix) continue;
        line.remove_prefix(kPrefix.size());
        if (line.size() >= kSuffix.size() && line.substr(line.size() - kSuffix.size()) == kSuffix)
            line.remove_suffix(kSuffix.size());
        dates.emplace_back(line);
    }
    return dates;
}

std::vector<std::string> list(const ToolConfig& tools) {
    // The exit status is not looked at: only snapshot lines count.
    return parseList(Shell::run(tools.tmutil, {"listlocalsnapshots", "/"}).out);
}

std::string deleteCommandLine(const std::vector<std::string>& dates, const ToolConfig& tools) {
    std::string line;
    for (const auto& d : dates) {
        if (!line.empty()) line += "; ";
        line += Shell::programWord(tools.tmutil) + " deletelocalsnapshots " + Shell::quoteWord(d);
    }
    return line;
}

ShellResult deleteSnapshots(const std::vector<std::string>& dates, const ToolConfig& tools) {
    if (dates.empty()) return ShellResult{0, "", ""};
    return Shell::admin(deleteCommandLine(dates, tools), tools);
}

}  // namespace kelvara::SnapshotTools
