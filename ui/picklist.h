// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pick lists that entry screens open over themselves. A pick list leaves the menu
// gate flags alone; it shows a read-only grid over a table with one search box per search
// mode (a FilterBar whose filters replace each other), and hands the chosen row back
// through a callback. Its filters live in its own grid, so the caller's table is never
// left filtered, however the list closes.
//
//     auto* p = new PickList("材料编号帮助", "材料编号查询", &kmdmku, {...columns...}, screen);
//     p->filterBar()->addTextMode("简   码", "输入材料简码", "jmBox", ...);
//     p->setInitialFilter(...codes beginning with the text handed over...);
//     p->onPick = [&](int row) { ... write kmdmku's code into the current line ... };
//     p->onEnd = [&] { ... show the remembered slip again ... };
//     p->open();

#include "ui/filterbar.h"
#include "ui/tablegrid.h"

#include <QDialog>

#include <set>

class QPushButton;
class QVBoxLayout;

namespace tess::ui {

class PickList : public QDialog {
    Q_OBJECT
public:
    PickList(const QString& caption, const QString& heading, tess::Table* table, std::vector<Column> columns,
             QWidget* over);

    TableGrid* grid() const { return grid_; }         // objectName "pickGrid"
    QLabel* headingLabel() const { return heading_; } // objectName "headingLabel"
    // Search modes; after a search the focus goes to the search-mode drop-down.
    FilterBar* filterBar() const { return filters_; }
    RowStyleBox* addRowStyleBox(int options);
    DisplayModeBox* addDisplayModeBox(int options);
    QPushButton* endButton() const { return end_; } // objectName "endButton", "结束"

    // The rows shown when the list opens (empty: all).
    void setInitialFilter(tess::RowPredicate pred);
    // Double-click on a cell of these columns picks its row (default: the first column).
    void setPickColumns(std::set<int> columns) { pickColumns_ = std::move(columns); }

    // A row was chosen (table row); the list closes after.
    std::function<void(int row)> onPick;
    // "结束": the list closes without a choice.
    std::function<void()> onEnd;

    // Esc works as "结束" (by default it does nothing).
    void setEscapeEnds(bool on) { escapeEnds_ = on; }

    // Shows the list centred over the calling window and gives the grid the focus. Enter in
    // the grid picks the row the cursor is on, as a double-click does.
    void open() override;
    // Closes without calling back (used by the two ways out).
    void finish();

signals:
    void picked(int row);
    void ended();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override {} // Esc is not a way out

private:
    void pick(int row, int column);

    TableGrid* grid_;
    QLabel* heading_;
    FilterBar* filters_;
    QHBoxLayout* controls_;
    QPushButton* end_;
    std::set<int> pickColumns_{0};
    bool finishing_ = false;
    bool escapeEnds_ = false;
    bool enterPicks_ = false;
};

} // namespace tess::ui
