// SPDX-License-Identifier: GPL-3.0-or-later
// The searches of the rows whose roots are found rather than named: each
// takes the existing folders the row's patterns name (its bases) and returns
// the roots, sorted as the row lists them. Blocking; run off the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "platform/protected_places.h"

namespace kelvara::RootDiscoveries {

struct Options {
    // Other rows' roots, which a search below the home does not enter.
    std::vector<std::string> skip;
    // The time the stale rules compare with.
    Date now = 0;
    // The running kernel's release (empty: uname's).
    std::string runningKernel;
    // Places whose build tags mark nothing (see ProjectBuilds::Options).
    std::shared_ptr<const ProtectedPlaces::IdSet> protectedIds;
};

// The bases, by the row's discovery:
//   projectBuilds    the folders searched (the home)
//   gameLeftovers,   Steam installs (~/.steam/root, the data folder, the
//   steamCaches      Flatpak's); the same install named twice counts once
//   launcherRuntimes Steam installs and Lutris ("…/lutris") and Heroic
//                    ("…/heroic") folders
//   downloads        the home and user-dirs.dirs
//   removedApps      ~/.var/app, the Flatpak installations' app folders
//                    ("…/flatpak/app") and the home
//   oldKernels       the modules folder ("/lib/modules"), which also places
//                    /boot and /usr/src
//   projectCaches    the video editors' cache folders
std::vector<std::string> find(RootDiscovery kind, const std::vector<std::string>& bases,
                              const Options& options, const std::function<bool()>& cancelled = {});

}  // namespace kelvara::RootDiscoveries
