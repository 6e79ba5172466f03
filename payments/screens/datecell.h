// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A date picker inside a grid cell: while the cell is current it is edited in a QDateEdit
// with a calendar drop-down (objectName "datePicker"); otherwise the cell shows its text.
// Enter closes the picker and keeps the cursor in the cell; leaving the cell (Tab, a click
// elsewhere) writes the date shown into the field. A blank date starts at `blankDate` (today
// when unset). Up and Down move the grid's cursor a row; PageUp/PageDown and Ctrl+Up/Down
// step the part of the date under the cursor, Alt+Down opens the calendar. Eight digits typed
// year first (20260125) are read as such, as well as month/day/year.

#include <QDate>
#include <QStyledItemDelegate>

#include <functional>

namespace tess::payments {

class DateCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    std::function<QDate()> blankDate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The stored yyyy-MM-dd shown as MM/dd/yyyy.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

// How the payment screens show a date as text: month/day/four-digit year.
QString dateText(const QDate& d);
// Eight digits typed year first ("20260125"); an invalid date when they are not one, or when
// they also read as month/day/year.
QDate yearFirstDate(const QString& digits);

} // namespace tess::payments
