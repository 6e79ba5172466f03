// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A grid over a Table: the model and row view of tablemodel.h in a QTableView, with the
// cursor addressed by table row, row colouring, filters and frozen leading columns.
// Read-only by default; EntryGrid (entrygrid.h) adds editing.

#include "ui/tablemodel.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTableView>

namespace tess::ui {

class GroupedHeader;

class TableGrid : public QTableView {
    Q_OBJECT
public:
    TableGrid(tess::Table* table, std::vector<Column> columns, QWidget* parent = nullptr);

    tess::Table& table() const { return model_->table(); }
    TableModel* tableModel() const { return model_; }
    RowView* rowView() const { return rows_; }
    const Column& column(int c) const { return model_->column(c); }
    int columnCount() const { return model_->columnCount(); }

    // The cursor, by table row (-1 when none) and column.
    int currentRow() const;
    int currentColumn() const;
    // Puts the cursor on a table row (if shown) and column (-1 keeps the column).
    void setCurrent(int tableRow, int column = -1);
    // The cursor to the first row shown.
    virtual void goFirst();
    // Table rows shown, in order (what an export or a total goes over).
    const std::vector<int>& shownRows() const { return rows_->rows(); }
    int shownCount() const { return int(rows_->rows().size()); }

    void setRowStyle(RowStyle s) { model_->setRowStyle(s); }
    RowStyle rowStyle() const { return model_->rowStyle(); }
    void setDisplayMode(DisplayMode m);
    DisplayMode displayMode() const { return rows_->displayMode(); }
    // Replaces the row filter (a predicate over a table row); the cursor goes to the first row.
    void setFilter(tess::RowPredicate pred);
    void clearFilter() { setFilter({}); }

    // The table changed outside the grid: rebuild, keeping the cursor's row where possible.
    virtual void refresh();
    // One row changed outside the grid.
    virtual void rowChanged(int tableRow);

    // Keeps the first n columns in view when the grid scrolls sideways.
    void setFrozenColumns(int n);
    int frozenColumns() const { return frozenCount_; }
    void setRowHeights(int row, int heading = 0);
    // Heads `count` columns from `first` with their headings' common start on a first line
    // ("上月库存" over "数量" and "金额"), so each column need only be as wide as the rest.
    void setHeadingGroup(int first, int count);
    // Wide enough for every column shown (narrowable ones at their full width).
    QSize sizeHint() const override;

signals:
    // A double-click on a cell (table row, column).
    void cellDoubleClicked(int tableRow, int column);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers mods) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void placeFrozen();
    bool viewportEvent(QEvent* e) override;
    // Called before the rows shown are rebuilt (an open cell editor must be committed).
    virtual void aboutToChangeRows() {}

    TableModel* model_;
    RowView* rows_;

private:
    int contentWidth(int c) const;
    // Narrowable columns take what room is left: as much of the grid as can be shows whole.
    void fitColumns();
    int fullWidth(int c) const;

    QTableView* frozen_ = nullptr;
    int frozenCount_ = 0;
    GroupedHeader* header_ = nullptr;
    std::vector<int> full_;  // narrowable columns: their width when there is room
    std::vector<int> least_; // narrowable columns: the least they give up to; 0 for others
    bool fitting_ = false;
};

// The row-colouring drop-down of query screens and pick lists (objectName "rowStyle",
// tooltip "改变显示方式").
class RowStyleBox : public QComboBox {
    Q_OBJECT
public:
    enum Option {
        HeadingItem = 1,     // a first entry "显示方式" that changes nothing
        WithGreyDeleted = 2, // the entry "灰色显示删除方式"
    };
    RowStyleBox(TableGrid* grid, int options, QWidget* parent = nullptr);

private:
    QPointer<TableGrid> grid_;
};

// The display drop-down (objectName "displayMode", tooltip "改变显示方式"): entries
// "全部记录", "删除记录", "保留记录" show all rows, only the marked, only the unmarked; an
// optional first entry "显示方式" changes nothing. A choice puts the cursor on the first
// row shown and the focus in the grid.
class DisplayModeBox : public QComboBox {
    Q_OBJECT
public:
    enum Option {
        HeadingItem = 1,  // the first entry "显示方式"
        ClearsFilter = 2, // a choice also removes the grid's row filter (pick lists)
    };
    DisplayModeBox(TableGrid* grid, int options, QWidget* parent = nullptr);
    // The heading label "显示方式" some screens put before it (objectName "displayModeLabel").
    static QLabel* makeLabel(QWidget* parent);
    // Shows the entry of a mode without acting on it.
    void showMode(DisplayMode m);

private:
    QPointer<TableGrid> grid_;
    int options_;
};

} // namespace tess::ui
