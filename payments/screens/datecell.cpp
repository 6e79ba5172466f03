#include "payments/screens/datecell.h"

#include "ui/keys.h"

#include <QDate>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace tess::payments {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString(); }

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
    static_cast<QDateEdit*>(editor)->setDate(d.isValid() ? d : QDate::currentDate());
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
        const auto* ke = static_cast<QKeyEvent*>(e);
        const int key = ke->key();
        if (key == Qt::Key_F4 || (key == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier))) {
            // The month calendar by keyboard: F4 or Alt+Down drops it, Enter takes the day.
            QPointer<QDateEdit> cell(editor);
            ui::dropCalendar(editor, editor->date(), [this, cell](const QDate& d) {
                if (!cell) return;
                cell->setDate(d);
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
    }
    return QStyledItemDelegate::eventFilter(o, e);
}

} // namespace tess::payments
