// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file limit: raised at start by both programs, and asked by the
// walker and the removal how many descriptors they may take.
#pragma once

namespace kelvara::Platform {

// Raises the soft limit of open files to the hard limit, as file managers and
// build tools do: the soft default (1,024 on Debian) is kept low only for old
// programs that use select(2), and walking or removing trees wants more.
// Returns the soft limit in force afterwards (-1 when it cannot be read).
long raiseOpenFileLimit();

// Descriptors the process may still open: the soft limit less those open now.
long freeDescriptors();

}  // namespace kelvara::Platform
