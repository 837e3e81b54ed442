// SPDX-License-Identifier: GPL-3.0-or-later
// Layouts: emptying a layout whose rows a screen rebuilds when the model
// changes (the overview's cards, the snapshot and runtime lists).
#pragma once

class QLayout;

namespace kelvara::Layouts {

// Takes every item out of `layout` (nested layouts too). Each widget leaves
// the widget tree at once, so it is neither painted nor found any more, and is
// deleted when the event loop is back: it may be the sender of the signal
// being handled.
void clear(QLayout* layout);

}  // namespace kelvara::Layouts
