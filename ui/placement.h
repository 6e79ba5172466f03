// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a window opens: centred over its parent when the parent is shown, else on the screen.

class QWidget;

namespace tess::ui {

void centreOverParent(QWidget* w);

} // namespace tess::ui
