// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Filling a screen's boxes for its picture, as the clerk types into them.

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace tess::demo {

// Types into the box named `box` of `screen` and leaves it, so its leave rule runs.
inline void typeAndLeave(QWidget* screen, const char* box, const QString& text) {
    auto* b = screen->findChild<QLineEdit*>(QString::fromUtf8(box));
    if (!b) return;
    b->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(b, &out);
}

} // namespace tess::demo
