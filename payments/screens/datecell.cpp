// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/screens/datecell.h"

#include "ui/keys.h"

#include <QDate>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace tess::payments {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString(); }

QDate yearFirstDate(const QString& digits) {
    if (digits.size() != 8) return {};
    if (QDate::fromString(digits, QStringLiteral("MMddyyyy")).isValid()) return {};
    const QDate d = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    return d.isValid() && d.year() >= 1900 ? d : QDate();
}

namespace {
// The digits typed into a picker since it opened or since the last other key.
const char* const kTyped = "typedDigits";
} // namespace

QWidget* DateCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QStringLiteral("datePicker"));
    e->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    e->setCalendarPopup(true);
    e->setFrame(false);
    // The grid takes the focus back after moving its cursor; the picker then takes it over.
    QTimer::singleShot(0, e, [p = QPointer<QDateEdit>(e)] {
        if (p) p->setFocus(Qt::OtherFocusReason);
    });
    return e;
}

void DateCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QDate d = QDate::fromString(index.data(Qt::EditRole).toString(), QStringLiteral("yyyy-MM-dd"));
    static_cast<QDateEdit*>(editor)->setDate(d.isValid() ? d : blankDate ? blankDate() : QDate::currentDate());
    editor->setProperty(kTyped, QString());
}

void DateCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QDateEdit*>(editor)->date().toString(QStringLiteral("yyyy-MM-dd")), Qt::EditRole);
}

QString DateCellDelegate::displayText(const QVariant& value, const QLocale&) const {
    return dateText(QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd")));
}

bool DateCellDelegate::eventFilter(QObject* o, QEvent* e) {
    auto* editor = qobject_cast<QDateEdit*>(o);
    // The picker stays while its cell is current (the grid closes it when the cursor moves),
    // whatever has the focus meanwhile.
    if (editor && e->type() == QEvent::FocusOut) return false;
    if (editor && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int key = ke->key();
        const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
        if (key == Qt::Key_F4 || (key == Qt::Key_Down && mods == Qt::AltModifier)) {
            // The month calendar by keyboard: F4 or Alt+Down drops it, Enter takes the day.
            QPointer<QDateEdit> cell(editor);
            ui::dropCalendar(editor, editor->date(), [this, cell](const QDate& d) {
                if (!cell) return;
                cell->setDate(d);
                cell->setProperty(kTyped, QString());
                emit const_cast<DateCellDelegate*>(this)->commitData(cell);
            });
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The cursor stays; the cell shows the date as text again.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
            // Up and Down move between rows, as in every other cell; the grid moves its cursor.
            QWidget* grid = parent() && parent()->isWidgetType() ? static_cast<QWidget*>(parent()) : nullptr;
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            if (grid) QCoreApplication::postEvent(grid, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            return true;
        }
        if (((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::ControlModifier) ||
            ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) && mods == Qt::NoModifier)) {
            editor->stepBy(key == Qt::Key_Up || key == Qt::Key_PageUp ? 1 : -1);
            editor->setProperty(kTyped, QString());
            return true;
        }
        const QString text = ke->text();
        if (text.size() == 1 && text[0].isDigit()) {
            const QString typed = editor->property(kTyped).toString() + text;
            editor->setProperty(kTyped, typed.right(8));
            static_cast<QObject*>(editor)->event(e); // the picker takes the digit as it would
            const QDate d = yearFirstDate(typed.right(8));
            if (d.isValid()) {
                editor->setDate(d);
                editor->setProperty(kTyped, QString());
            }
            return true;
        }
        if (!text.isEmpty()) editor->setProperty(kTyped, QString());
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

} // namespace tess::payments
