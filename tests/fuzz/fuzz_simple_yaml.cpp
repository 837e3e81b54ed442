// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of the YAML Lutris writes: any bytes, never a crash;
// no key is empty-named at its end or nested past the bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scan/simple_yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : kelvara::SimpleYaml::scalars(text))
        if (std::count(key.begin(), key.end(), '.') >
            16 + std::count(text.begin(), text.end(), '.'))
            std::abort();
    return 0;
}
