// SPDX-License-Identifier: GPL-3.0-or-later
// CategoryTitle: the title row of a category's own screen (the folder
// category screen, the snapshot and runtime screens): its symbol in the risk
// colour at the title's height, its name, shortened in the middle (a custom
// folder's name is its path), and its risk badge.
#pragma once

#include "catalog/records.h"

class QHBoxLayout;
class QWidget;

namespace kelvara::CategoryTitle {

// A new row of the three, their widgets made children of `parent`; the
// caller adds the row to its layout (and a stretch after it, if it wants).
QHBoxLayout* row(const CleanCategory& category, QWidget* parent);

}  // namespace kelvara::CategoryTitle
