#include "payments/screens/datecell.h"

#include <QDateEdit>
#include <QKeyEvent>

namespace tess::payments {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString(); }

QWidget* DateCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QStringLiteral("datePicker"));
    e->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    e->setCalendarPopup(true);
    e->setFrame(false);
    return e;
}

void DateCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QDate d = QDate::fromString(index.data(Qt::EditRole).toString(), QStringLiteral("MM/dd/yyyy"));
    static_cast<QDateEdit*>(editor)->setDate(d.isValid() ? d : QDate::currentDate());
}

void DateCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QDateEdit*>(editor)->date().toString(QStringLiteral("yyyy-MM-dd")), Qt::EditRole);
}

bool DateCellDelegate::eventFilter(QObject* o, QEvent* e) {
    auto* editor = qobject_cast<QDateEdit*>(o);
    if (editor && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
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
