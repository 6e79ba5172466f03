// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pick lists and quick-add dialogs stand over the screen that called them: the screen takes
// no input while one is open. They are not window-modal, which would block the whole main
// window and with it the help pad; only the calling screen is blocked.

class QWidget;

namespace tess::ui {

// Blocks mouse and keyboard input to the screen `over` belongs to (the nearest ui::Screen,
// else its window) for as long as `dialog` lives.
void blockCallerWhileOpen(QWidget* dialog, QWidget* over);

} // namespace tess::ui
