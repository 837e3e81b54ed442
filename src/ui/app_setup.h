// SPDX-License-Identifier: GPL-3.0-or-later
// The application-wide set-up shared by the program and the widget tests:
// names, style, the icon theme the symbol table resolves against, and a
// font family list that renders Japanese text.
#pragma once

class QApplication;

namespace kelvara {

// Call once, right after the QApplication is made and before any widget.
void setUpApplication(QApplication& app);

}  // namespace kelvara
