// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/formkit.h"

#include <QEvent>
#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QValidator>

#include "store/gbk.h"
#include "ui/focus.h"

namespace tess::ui {

namespace {
// Makes the boxes, labels and buttons of forms with object name, limits and width already set, and
// supplies the key and length rules that go with them. Widgets get the caller's parent, and
// validators and key filters belong to their box, so nothing here needs deleting. formBox makes
// Enter move on like Tab; makeBox and digitBox leave Enter alone, so the caller can add
// enterMovesOn or leaveOnKeys.
class LeaveKeys : public QObject {
public:
    LeaveKeys(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }

protected:
    // The key is eaten, so the focus does not move by itself: the callback has to move it. It is
    // not told which key was pressed, so forward and backward look the same to it, and leaving by
    // mouse does not call it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Return || k == Qt::Key_Enter) {
            fn_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> fn_;
};
} // namespace

// The limit is set as given, so 0 makes a box that takes no text; in formBox 0 means no limit of
// its own.
QLineEdit* makeBox(QWidget* parent, const char* objectName, int maxLength, bool password) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setMaxLength(maxLength);
    if (password) {
        b->setEchoMode(QLineEdit::Password);
        b->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    }
    return b;
}

// The width is measured once with the box's present font and does not follow a later font change.
// With a zero 8 pixels wide and n = 10, Zeros fixes the width at 92, while AtLeastZeros sets a
// minimum of 80 and lets the layout widen the box.
void setBoxWidth(QLineEdit* box, BoxWidth width) {
    const int zero = box->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    switch (width.kind) {
    case BoxWidth::Kind::Pixels:
        box->setFixedWidth(width.n);
        break;
    case BoxWidth::Kind::Digits:
        // Measures the whole run of zeros as one text, which can differ slightly from n times a
        // single zero.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(width.n, QLatin1Char('0'))) + 12);
        break;
    case BoxWidth::Kind::Zeros:
        box->setFixedWidth(zero * width.n + 12);
        break;
    case BoxWidth::Kind::AtLeastZeros:
        box->setMinimumWidth(zero * width.n);
        break;
    }
}

QLineEdit* formBox(QWidget* parent, const char* objectName, int maxLength, BoxWidth width) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(objectName));
    if (maxLength > 0) b->setMaxLength(maxLength);
    setBoxWidth(b, width);
    enterMovesOn(b);
    return b;
}

// The pattern also matches an empty text, so the box can be cleared and still counts as
// acceptable. Full-width digits are refused.
void digitsOnly(QLineEdit* box) {
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
}

// The number of digits accepted and the width shown are independent of each other.
QLineEdit* digitBox(QWidget* parent, const char* objectName, int digits, int widthDigits) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setMaxLength(digits);
    digitsOnly(b);
    setBoxWidth(b, BoxWidth::digits(widthDigits));
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(objectName));
    return l;
}

void addRow(QGridLayout* grid, QLabel* label, QWidget* box) {
    // Qt reports one row for an empty grid, so the first pair lands in row 1 and row 0 stays
    // empty.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(box, row, 1);
    label->setBuddy(box);
}

// Qt asks the filter installed last first, so on a formBox this takes Enter before the Tab rule
// sees it.
void leaveOnKeys(QWidget* box, std::function<void()> fn) { new LeaveKeys(box, std::move(fn)); }

namespace {
// A character GBK cannot hold is let through here: the field refuses it with a message
// when the box is left, and the text stays for correction.
class ByteWidth : public QValidator {
public:
    ByteWidth(int bytes, QObject* parent) : QValidator(parent), bytes_(bytes) {}
    // Invalid, not Intermediate, makes the line edit turn down the change. With 8 bytes, four
    // Chinese characters fit and a fifth is refused.
    State validate(QString& input, int&) const override { return gbkBytes(input) <= bytes_ ? Acceptable : Invalid; }

private:
    int bytes_;
};
} // namespace

// Counts UTF-16 units, ASCII as 1 and the rest as 2: "材料A" gives 5. A character outside the basic
// plane is two units and counts 4.
int gbkBytes(QStringView text) {
    int n = 0;
    for (QChar c : text) n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

void limitToBytes(QLineEdit* box, int bytes) {
    // A character takes at least one byte, so the byte count is also an upper bound in characters;
    // the validator does the finer check. It replaces any validator set before, such as that of
    // digitsOnly.
    box->setMaxLength(bytes);
    box->setValidator(new ByteWidth(bytes, box));
}

QLabel* makeHeading(QWidget* parent, const QString& text, const char* objectName, double scale) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(objectName));
    QFont f = l->font();
    // The scale is relative to the label's own font: 12 points at 1.5 become 18.
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QPushButton* makeButton(QWidget* parent, const char* objectName, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    // In a dialog, push buttons are auto-default, and Enter in a box could press one.
    b->setAutoDefault(false);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

EditButtons EditButtons::make(QWidget* parent, const QString& deleteTip, bool clickFocus) {
    EditButtons b;
    b.insert = makeButton(parent, "insertButton", QStringLiteral("插入"));
    b.remove = makeButton(parent, "deleteButton", QStringLiteral("删除"), deleteTip);
    b.restore = makeButton(parent, "restoreButton", QStringLiteral("恢复"), QStringLiteral("恢复当前记录删除标记"));
    b.end = makeButton(parent, "endButton", QStringLiteral("结束"), QStringLiteral("结束操作退出"));
    // With click focus Tab passes the buttons by, yet a click still moves the focus with the mouse
    // reason, so the leave rule of the box runs before the button acts.
    if (clickFocus)
        for (QPushButton* p : {b.insert, b.remove, b.restore, b.end}) p->setFocusPolicy(Qt::ClickFocus);
    return b;
}

void EditButtons::addTo(QBoxLayout* row) const {
    for (QPushButton* p : {insert, remove, restore, end}) row->addWidget(p);
}

// The end button stays enabled, so the screen can be left while editing is off.
void EditButtons::setEditingEnabled(bool on) const {
    for (QPushButton* p : {insert, remove, restore}) p->setEnabled(on);
}

} // namespace tess::ui
