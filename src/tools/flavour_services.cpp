// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that maps a flavour to its services.
#include "tools/flavour_services.h"

namespace kelvara {

FlavourServices::Shared FlavourServices::of(Flavour flavour) {
    static const Shared mac = makeMacosServices();
    static const Shared lin = makeLinuxServices();
    return flavour == Flavour::macos ? mac : lin;
}

FlavourServices::Shared FlavourServices::forThisProcess() {
    return of(Platform::flavour());
}

}  // namespace kelvara
