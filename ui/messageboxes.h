// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The message sink of the GUI: every message a screen or its logic reports goes through
// messages(). By default it shows a message box of the requested kind; tests swap in a
// RecordingMessages with setMessages().

#include "store/messages.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QMessageBox;
class QWidget;

namespace tess::ui {

// What a box kind (sum of platform codes: buttons + icon + default button) looks like.
struct BoxLook {
    enum class Icon { None, Critical, Question, Exclamation, Information };
    struct Button {
        QString text;
        tess::Answer answer;
    };
    std::vector<Button> buttons; // in the order shown
    Icon icon = Icon::None;
    int defaultButton = 0;                  // index into buttons
    tess::Answer escape = tess::Answer::Ok; // what Esc or the window close gives
};
BoxLook boxLook(tess::BoxKind kind);

// Builds (does not show) the box for a message; the caller owns it. Each button carries
// its Answer in the property "tessAnswer".
QMessageBox* makeMessageBox(const QString& text, tess::BoxKind kind, const QString& title, QWidget* parent);

// Shows each message as a modal box over the active window.
class GuiMessages : public tess::Messages {
public:
    tess::Answer show(const QString& text, tess::BoxKind kind,
                      const QString& title = QStringLiteral("提示信息")) override;
    void status(const QString& text) override;
    // Where status lines go (a screen's hint line); nothing by default.
    std::function<void(const QString&)> statusSink;
};

// The current message sink.
tess::Messages& messages();
// Replaces the sink (not owned); nullptr goes back to the GUI boxes.
void setMessages(tess::Messages* m);
// The default GUI sink, e.g. to set its statusSink.
GuiMessages& guiMessages();

// A screen's sink while its work runs on the GUI thread: boxes go to `inner`; each status line
// shows on the screen's `line` at once, and reaches `inner` as well unless it is `LineOnly`.
class StatusLineMessages : public tess::Messages {
public:
    enum class Status { AlsoInner, LineOnly };
    StatusLineMessages(tess::Messages& inner, QLabel* line, Status status = Status::AlsoInner)
        : inner_(inner), line_(line), status_(status) {}
    tess::Answer show(const QString& text, tess::BoxKind kind, const QString& title) override {
        return inner_.show(text, kind, title);
    }
    void status(const QString& text) override;

private:
    tess::Messages& inner_;
    QLabel* line_;
    Status status_;
};

// Shorthand for messages().show(...).
inline tess::Answer say(const QString& text, tess::BoxKind kind = tess::BoxKind::Notice,
                        const QString& title = QStringLiteral("提示信息")) {
    return messages().show(text, kind, title);
}

// After a screen saved its lines: "材料编号：保存了 120 行，删除了 2 行" on the status line
// (the main window's, which stays after the screen has gone).
void sayCounts(const QString& what, int saved, int deleted);

} // namespace tess::ui
