/*
 * Builds text boxes and labels, sets them in a grid in pairs, and lets a box report Tab and Enter
 * as leaving it. Each widget gets the given parent, so Qt deletes it together with the form.
 */
#include "shell/formkit.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace tess::shell {

namespace {
class LeaveKeys : public QObject {
public:
    // The watched box is also the QObject parent, so the filter is deleted with it and leaveOnKeys
    // can drop the pointer.
    LeaveKeys(QWidget* w, std::function<void()> fn) : QObject(w), fn_(std::move(fn)) { w->installEventFilter(this); }

protected:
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

QLineEdit* makeBox(QWidget* parent, const char* objectName, int maxLength, bool password) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setMaxLength(maxLength);
    if (password) {
        b->setEchoMode(QLineEdit::Password);
        b->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    }
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* objectName, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(objectName));
    return l;
}

void addRow(QGridLayout* grid, QLabel* label, QWidget* box) {
    // An empty QGridLayout already counts one row, so the first pair lands in row 1, the second in
    // row 2.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(box, row, 1);
    label->setBuddy(box);
}

void leaveOnKeys(QWidget* box, std::function<void()> fn) { new LeaveKeys(box, std::move(fn)); }

} // namespace tess::shell
