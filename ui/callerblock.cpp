// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/callerblock.h"

#include "ui/screen.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tess::ui {

namespace {

// Swallows mouse, touch and keyboard input to one widget and its children while a dialog exists,
// by filtering the events of the whole application. blockCallerWhileOpen chooses the widget and
// makes the CallerBlock a child of the dialog, so the dialog's destruction ends the block and no
// caller has to lift it. The filter returns true to stop an event and false to let it through.
class CallerBlock : public QObject {
public:
    CallerBlock(QWidget* dialog, QWidget* blocked) : QObject(dialog), blocked_(blocked) {
        qApp->installEventFilter(this);
    }
    ~CallerBlock() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::Shortcut:
            break;
        default:
            return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        // A shortcut of the screen (a QShortcut or an action) is blocked by its owner.
        if (!w && e->type() == QEvent::Shortcut) w = qobject_cast<QWidget*>(o->parent());
        // isAncestorOf stops at window borders: the dialog itself is never blocked.
        return w && blocked_ && (w == blocked_ || blocked_->isAncestorOf(w));
    }

private:
    // The screen may be destroyed before the dialog; the pointer is then null and nothing is
    // blocked.
    QPointer<QWidget> blocked_;
};

} // namespace

void blockCallerWhileOpen(QWidget* dialog, QWidget* over) {
    if (!dialog || !over) return;
    QWidget* blocked = nullptr;
    // parentWidget() crosses window borders, so a dialog opened from another dialog still finds
    // the screen beneath both.
    for (QWidget* w = over; w && !blocked; w = w->parentWidget())
        if (qobject_cast<Screen*>(w)) blocked = w;
    if (!blocked) blocked = over->window();
    // Without a Screen above it, a widget inside the dialog resolves to the dialog itself, which
    // must stay usable.
    if (blocked == dialog) return;
    new CallerBlock(dialog, blocked);
}

} // namespace tess::ui
