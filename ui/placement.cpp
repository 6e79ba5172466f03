// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tess::ui {

// Moves a window so that its middle meets the middle of its visible parent's frame, or else of the
// primary screen's available area.
void centreOverParent(QWidget* w) {
    QRect room;
    if (QWidget* p = w->parentWidget(); p && p->isVisible())
        room = p->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        room = s->availableGeometry();
    if (room.isValid()) w->move(room.center() - QPoint(w->width() / 2, w->height() / 2));
}

} // namespace tess::ui
