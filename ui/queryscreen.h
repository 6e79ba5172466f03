// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The query screen: a Screen with a title label, optional year/month boxes, a filter bar,
// an optional row-colouring drop-down, a read-only grid over a working table, and the
// buttons "导出到EXCEL" and "结束". A query screen is mostly declarations:
//
//     class BalanceQuery : public QueryScreen {
//         BalanceQuery() : QueryScreen("材料消耗(库存）明细表") {
//             setTitle("材料汇总台帐明细表");
//             auto* boxes = addPeriodBoxes();
//             auto* grid = setGrid(&yeku, {...columns...});
//             grid->setFrozenColumns(4);
//             filterBar()->addTextMode(...);
//             connect(this, &QueryScreen::exportRequested, this, [this] { ... });
//         }
//         void closeTables() override { ... empty yeku ... }
//     };

#include "ui/filterbar.h"
#include "ui/screen.h"
#include "ui/tablegrid.h"

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace tess::ui {

class YearMonthBoxes;

class QueryScreen : public Screen {
    Q_OBJECT
public:
    explicit QueryScreen(const QString& caption, QWidget* parent = nullptr);

    // The heading label (objectName "titleLabel").
    QLabel* titleLabel() const { return title_; }
    void setTitle(const QString& text);

    // The year and month boxes, first in the top row; Esc in them is not a way out here.
    YearMonthBoxes* addPeriodBoxes();
    YearMonthBoxes* periodBoxes() const { return period_; }

    // The grid (objectName "queryGrid"), read only; call once.
    TableGrid* setGrid(tess::Table* table, std::vector<Column> columns);
    TableGrid* grid() const { return grid_; }
    // The filter bar over the grid (made on first use, after setGrid).
    FilterBar* filterBar();
    // The row-colouring drop-down (RowStyleBox options).
    RowStyleBox* addRowStyleBox(int options);
    // Any further control for the top row.
    void addToTopRow(QWidget* w);

    // Beside the buttons: how many rows the grid shows and the total of its amount column
    // over them (objectName "shownTotals"), kept up as filters change.
    QLabel* totalsLabel() const { return totals_; }
    // The column totalled: by default the first whose field is an amount (its name ends
    // in JE, je or 金额); -1 shows the count alone.
    void setTotalColumn(int column);
    int totalColumn() const { return totalColumn_; }

    QPushButton* exportButton() const { return export_; } // objectName "exportButton"
    QPushButton* endButton() const { return end_; }       // objectName "endButton"

signals:
    // "导出到EXCEL" was clicked: export grid()->shownRows().
    void exportRequested();

private:
    void countShown();
    void queueCount();

    QLabel* title_;
    QLabel* totals_;
    int totalColumn_ = -1;
    bool totalChosen_ = false;
    bool countQueued_ = false;
    QVBoxLayout* layout_;
    QHBoxLayout* top_;
    YearMonthBoxes* period_ = nullptr;
    TableGrid* grid_ = nullptr;
    FilterBar* filters_ = nullptr;
    QPushButton* export_;
    QPushButton* end_;
};

} // namespace tess::ui
