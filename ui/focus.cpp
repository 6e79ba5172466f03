// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/focus.h"

#include "ui/screen.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace tess::ui {

namespace {

// Turns focus and key events of single widgets into rule callbacks. Each helper hangs one Watcher
// on the widget as an event filter, so several rules can sit on the same widget. The rules meet
// through the focus reason: enterMovesOn produces a real Tab that the leave rule accepts, while
// sendFocus uses a reason it ignores. ProgramMoves keeps a count that outlasts the queued rules.
const QString kFullStop = QStringLiteral("。");

// The focus passing on while a screen closes (Esc, 结束) is no leave by the clerk: nothing
// typed in the box is stored or checked then.
bool screenClosing(const QWidget* w) {
    // The nearest Screen above the widget decides; a widget outside any Screen is never treated as
    // closing.
    for (; w; w = w->parentWidget())
        if (auto* s = qobject_cast<const Screen*>(w)) return s->isClosing();
    return false;
}

// One filter object per watched widget and kind of rule, owned by the widget.
class Watcher : public QObject {
public:
    // Enter here is the focus coming in; the Enter key is EnterTab.
    enum Kind { Enter, Leave, Escape, EnterTab, FullStop };
    Watcher(QWidget* w, Kind k, std::function<void()> fn) : QObject(w), kind_(k), fn_(std::move(fn)) {
        w->installEventFilter(this);
    }

protected:
    // The callback runs before the widget itself handles the event. Focus events are passed on, so
    // the widget still does its own focus work; only keys and input that a rule has used up are
    // stopped.
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (kind_) {
        case Enter:
            if (e->type() == QEvent::FocusIn) {
                // Coming back from a message box or a closed popup is no arrival, otherwise the
                // rule would run again each time.
                const auto r = static_cast<QFocusEvent*>(e)->reason();
                if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason) fn_();
            }
            break;
        case Leave:
            if (e->type() == QEvent::FocusOut && isUserMove(static_cast<QFocusEvent*>(e)->reason()) &&
                !screenClosing(static_cast<QWidget*>(o)))
                fn_();
            break;
        case Escape:
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                fn_();
                return true;
            }
            break;
        case EnterTab:
            if (e->type() == QEvent::KeyPress) {
                auto* ke = static_cast<QKeyEvent*>(e);
                if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                    !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                    // A real Tab, so focus moves with the Tab reason and counts as a leave.
                    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                    // The Tab passes through this filter too, but matches neither Enter nor
                    // Return, so it does not loop.
                    QApplication::sendEvent(o, &tab);
                    return true;
                }
            }
            break;
        case FullStop:
            if (e->type() == QEvent::KeyPress) {
                auto* ke = static_cast<QKeyEvent*>(e);
                if (ke->text() == kFullStop) {
                    if (auto* le = qobject_cast<QLineEdit*>(o)) le->insert(QStringLiteral("."));
                    return true;
                }
            } else if (e->type() == QEvent::InputMethod) {
                auto* ie = static_cast<QInputMethodEvent*>(e);
                if (ie->commitString().contains(kFullStop)) {
                    // Input methods deliver text as a commit, not as a key press. The copy keeps
                    // the composition and the replacement range: "3。5" arrives as "3.5". It holds
                    // no full stop any more, so it passes this filter.
                    QInputMethodEvent copy(ie->preeditString(), ie->attributes());
                    QString s = ie->commitString();
                    s.replace(kFullStop, QStringLiteral("."));
                    copy.setCommitString(s, ie->replacementStart(), ie->replacementLength());
                    QApplication::sendEvent(o, &copy);
                    return true;
                }
            }
            break;
        }
        return false;
    }

private:
    Kind kind_;
    std::function<void()> fn_;
};

} // namespace

// OtherFocusReason, which sendFocus uses, is left out on purpose of the leave rule; onEnter still
// reacts to it.
bool isUserMove(Qt::FocusReason r) {
    return r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason ||
           r == Qt::ShortcutFocusReason;
}

void onEnter(QWidget* w, std::function<void()> fn) { new Watcher(w, Watcher::Enter, std::move(fn)); }
void onLeave(QWidget* w, std::function<void()> fn) { new Watcher(w, Watcher::Leave, std::move(fn)); }
void onEscape(QWidget* w, std::function<void()> fn) { new Watcher(w, Watcher::Escape, std::move(fn)); }
void enterMovesOn(QWidget* w) { new Watcher(w, Watcher::EnterTab, {}); }
void fullStopIsPoint(QWidget* w) { new Watcher(w, Watcher::FullStop, {}); }

void ProgramMoves::begin() {
    // A count, not a flag: with two overlapping moves, the first to finish must not end the mark
    // of the second.
    ++count_;
    // The grid's rules run queued after a move; the mark is taken off behind them.
    QTimer::singleShot(0, owner_, [this] { QTimer::singleShot(0, owner_, [this] { --count_; }); });
}

// The widget may be destroyed before the timer fires; the call is then dropped.
void sendFocus(QWidget* w) {
    QPointer<QWidget> p(w);
    QTimer::singleShot(0, w, [p] {
        if (p) p->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace tess::ui
