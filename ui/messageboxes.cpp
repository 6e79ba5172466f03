// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace tess::ui {

using tess::Answer;

// Turns a numeric box kind into a message box and the button pressed back into an Answer.
// boxLook() splits the number into buttons, icon and default; makeMessageBox() builds the box from
// that and stores an Answer on each button; GuiMessages::show() runs it and reads the Answer back.
// Callers reach a sink through messages(), which gives the one set by setMessages() or else the
// GUI's own. Status text takes the same way but opens no box.
BoxLook boxLook(tess::BoxKind kind) {
    const int k = int(kind);
    BoxLook s;
    const QString ok = QStringLiteral("确定"), cancel = QStringLiteral("取消"), yes = QStringLiteral("是"),
                  no = QStringLiteral("否"), retry = QStringLiteral("重试"), go = QStringLiteral("继续");
    // The kind is a sum of three parts, each in its own hex digit. 292 is 4 + 32 + 256: Yes and
    // No, the question icon, and the second button as default.
    switch (k & 0xF) {
    case 1:
        s.buttons = {{ok, Answer::Ok}, {cancel, Answer::Cancel}};
        s.escape = Answer::Cancel;
        break;
    case 3:
        s.buttons = {{yes, Answer::Yes}, {no, Answer::No}, {cancel, Answer::Cancel}};
        s.escape = Answer::Cancel;
        break;
    case 4:
        s.buttons = {{yes, Answer::Yes}, {no, Answer::No}};
        s.escape = Answer::No;
        break;
    case 5:
        s.buttons = {{retry, Answer::Retry}, {cancel, Answer::Cancel}};
        s.escape = Answer::Cancel;
        break;
    case 6:
        s.buttons = {{cancel, Answer::Cancel}, {retry, Answer::Retry}, {go, Answer::Continue}};
        s.escape = Answer::Cancel;
        break;
    default:
        s.buttons = {{ok, Answer::Ok}};
        s.escape = Answer::Ok;
        break;
    }
    switch (k & 0xF0) {
    case 16:
        s.icon = BoxLook::Icon::Critical;
        break;
    case 32:
        s.icon = BoxLook::Icon::Question;
        break;
    case 48:
        s.icon = BoxLook::Icon::Exclamation;
        break;
    case 64:
        s.icon = BoxLook::Icon::Information;
        break;
    default:
        break;
    }
    const int def = (k & 0xF00) / 256;
    // A default beyond the buttons falls back to the first: 512 + 4 asks for index 2 of two
    // buttons and gets 0.
    s.defaultButton = def < int(s.buttons.size()) ? def : 0;
    return s;
}

QMessageBox* makeMessageBox(const QString& text, tess::BoxKind kind, const QString& title, QWidget* parent) {
    const BoxLook look = boxLook(kind);
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("messageBox"));
    box->setWindowTitle(title);
    box->setText(text);
    switch (look.icon) {
    case BoxLook::Icon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case BoxLook::Icon::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case BoxLook::Icon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case BoxLook::Icon::Exclamation:
        box->setIcon(QMessageBox::Warning);
        break;
    case BoxLook::Icon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    }
    for (std::size_t i = 0; i < look.buttons.size(); ++i) {
        const auto& b = look.buttons[i];
        // Our own texts and roles: the order on screen must be the order of the kind,
        // whatever the platform style would do with standard buttons.
        auto* pb = box->addButton(b.text, QMessageBox::ActionRole);
        pb->setObjectName(QStringLiteral("messageButton%1").arg(i + 1));
        pb->setProperty("tessAnswer", int(b.answer));
        if (int(i) == look.defaultButton) box->setDefaultButton(pb);
        // Esc and the window's close then count as a click on this button, so show() reads its
        // Answer like any other.
        if (b.answer == look.escape) box->setEscapeButton(pb);
    }
    return box;
}

Answer GuiMessages::show(const QString& text, tess::BoxKind kind, const QString& title) {
    QMessageBox* box = makeMessageBox(text, kind, title, QApplication::activeWindow());
    box->exec();
    // The escape answer stands when no button was clicked or the clicked one carries no Answer.
    Answer a = boxLook(kind).escape;
    if (QAbstractButton* clicked = box->clickedButton()) {
        const QVariant v = clicked->property("tessAnswer");
        if (v.isValid()) a = Answer(v.toInt());
    }
    // The button belongs to the box, so its Answer is read before this.
    delete box;
    return a;
}

void StatusLineMessages::status(const QString& text) {
    line_->setText(text);
    line_->repaint(); // the work runs on this thread; show the line before it goes on
    // With LineOnly the text stops at the screen's own label.
    if (status_ == Status::AlsoInner) inner_.status(text);
}

void GuiMessages::status(const QString& text) {
    // Without a sink the text is dropped.
    if (statusSink) statusSink(text);
}

namespace {
// Not owned: whoever sets it must set another, or nullptr, before the object goes away.
tess::Messages* g_current = nullptr;
}

GuiMessages& guiMessages() {
    static GuiMessages g;
    return g;
}

tess::Messages& messages() { return g_current ? *g_current : guiMessages(); }

void setMessages(tess::Messages* m) { g_current = m; }

void sayCounts(const QString& what, int saved, int deleted) {
    QString text = QStringLiteral("%1：保存了 %2 行").arg(what).arg(saved);
    // The second half is left out when nothing was deleted, so 120 and 0 give just "保存了 120 行".
    if (deleted > 0) text += QStringLiteral("，删除了 %1 行").arg(deleted);
    messages().status(text);
}

} // namespace tess::ui
