// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Focus rules shared by every screen.
//
// "Receives the cursor" is a focus-in; "leaves" is a focus-out caused by the user (Tab,
// Shift+Tab, Enter, a click elsewhere). A focus move made by the program (setFocus with
// no reason) is not a leave, so a rule that sends the cursor back never fires another
// rule's leave. Sending the cursor back is always queued.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tess::ui {

// Calls `fn` whenever `w` receives the focus (any reason but a window or popup coming back).
void onEnter(QWidget* w, std::function<void()> fn);
// Calls `fn` whenever the user moves the focus out of `w`.
void onLeave(QWidget* w, std::function<void()> fn);
// Calls `fn` when Esc is pressed in `w` (the key is eaten).
void onEscape(QWidget* w, std::function<void()> fn);
// Enter and Return in `w` move the focus on like Tab.
void enterMovesOn(QWidget* w);
// Typing the ideographic full stop in `w` (a line edit) enters a decimal point.
void fullStopIsPoint(QWidget* w);

// Queued setFocus: runs after the current event, so it never fires inside another rule.
void sendFocus(QWidget* w);

// True for the focus reasons that count as the user leaving a control.
bool isUserMove(Qt::FocusReason r);

// "The program is moving the cursor": a screen marks the moves it makes itself (a rule
// sending the cursor back, a display change, a row appended by a button), and its grid
// rules ask active() and stand aside. A mark lasts until the rules queued by the moves made
// now have run.
//
//     ProgramMoves moves_{this};
//     moves_.begin(); grid_->sendCursor(row, col);    // in a rule
//     if (moves_.active()) return;                    // in the arrive or leave rule
class ProgramMoves {
public:
    explicit ProgramMoves(QObject* owner) : owner_(owner) {}
    void begin();
    bool active() const { return count_ > 0; }

private:
    QObject* owner_;
    int count_ = 0;
};

} // namespace tess::ui
