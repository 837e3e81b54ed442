// SPDX-License-Identifier: GPL-3.0-or-later
// What the catalog's table tests share: a row of a table by its id.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::fixtures {

// The row with this id; throws (failing the test) when the table has none.
inline const CleanCategory& byId(const std::vector<CleanCategory>& all, const std::string& id) {
    for (const auto& c : all)
        if (c.id == id) return c;
    throw std::runtime_error("no category " + id);
}

}  // namespace kelvara::fixtures
