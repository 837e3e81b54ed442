// Shared helpers of the fault tests: waiting with the event loop turning,
// running blocking calls on a helper thread, UTF-8 checks.
#pragma once

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace kelvara::faults {

inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 20000) {
    return QTest::qWaitFor(pred, timeoutMs);
}

// Waits (without an event loop) until pred holds or the time-out passes.
inline bool waitHere(const std::function<bool()>& pred, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n == 1 && c < 0xc2)) return false;
        if (i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0) && n > 0) return false;
        for (int k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) >> 6) != 2)
                return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

inline const std::string kReplacement = "\xEF\xBF\xBD";

}  // namespace kelvara::faults
