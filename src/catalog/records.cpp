// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/records.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "platform/volume.h"

namespace kelvara {

Date now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::optional<Risk> riskFromRaw(int raw) {
    switch (raw) {
        case 0:
            return Risk::safe;
        case 1:
            return Risk::caution;
        case 2:
            return Risk::danger;
        default:
            return std::nullopt;
    }
}

Uuid Uuid::random() {
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937_64 gen{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    Uuid u;
    for (int half = 0; half < 2; ++half) {
        std::uint64_t v = gen();
        for (int i = 0; i < 8; ++i) u.bytes[half * 8 + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    u.bytes[6] = (u.bytes[6] & 0x0F) | 0x40;  // version 4
    u.bytes[8] = (u.bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    return u;
}

std::string Uuid::toString() const {
    char buf[37];
    std::snprintf(buf, sizeof buf,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return buf;
}

std::optional<DiskInfo> DiskInfo::current(const std::string& volume) {
    const auto capacity = Platform::volumeCapacity(volume);
    if (!capacity) return std::nullopt;
    // Linux has no separate figure for important usage: what is available
    // is what counts.
    return DiskInfo{capacity->total, capacity->available, capacity->available, capacity->reserved};
}

}  // namespace kelvara

using namespace kelvara;

std::size_t std::hash<Uuid>::operator()(const Uuid& u) const noexcept {
    std::size_t seed = 0;
    for (auto b : u.bytes) hashCombine(seed, b);
    return seed;
}

namespace {
template <class T>
void feed(std::size_t& seed, const std::optional<T>& v) {
    if (!v) {
        hashCombine(seed, 0);
    } else {
        hashCombine(seed, 1);
        hashCombine(seed, std::hash<T>{}(*v));
    }
}
}  // namespace

std::size_t std::hash<Entry>::operator()(const Entry& e) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, std::hash<std::string>{}(e.path));
    hashCombine(seed, std::hash<std::string>{}(e.name));
    hashCombine(seed, e.isDir);
    hashCombine(seed, e.isSymlink);
    hashCombine(seed, e.isPackage);
    feed(seed, e.size);
    feed(seed, e.modified);
    return seed;
}

std::size_t std::hash<SimRuntime>::operator()(const SimRuntime& r) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> hs;
    hashCombine(seed, hs(r.id));
    hashCombine(seed, hs(r.name));
    hashCombine(seed, hs(r.version));
    hashCombine(seed, hs(r.build));
    hashCombine(seed, hs(r.platform));
    hashCombine(seed, std::hash<std::int64_t>{}(r.sizeBytes));
    hashCombine(seed, hs(r.state));
    hashCombine(seed, r.deletable);
    feed(seed, r.lastUsed);
    return seed;
}
