#pragma once
// A date picker inside a grid cell: while the cell is current it is edited in a QDateEdit
// with a calendar drop-down (objectName "datePicker"); otherwise the cell shows its text.
// Enter closes the picker and keeps the cursor in the cell; leaving the cell (Tab, a click
// elsewhere) writes the date shown into the field. A blank date starts at today.

#include <QStyledItemDelegate>

namespace tess::payments {

class DateCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The stored yyyy-MM-dd shown as MM/dd/yyyy.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// How the payment screens show a date as text: month/day/four-digit year.
QString dateText(const class QDate& d);

} // namespace tess::payments
