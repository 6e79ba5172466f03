// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "材料编号" (budget unit prices, ysdj) and "材料差价统计" (the month's price differences).

#include "store/table.h"
#include "ui/queryscreen.h"
#include "ui/screen.h"

#include <optional>

class QLabel;

namespace tess::ui {
class DisplayModeBox;
class EntryGrid;
} // namespace tess::ui

namespace tess::prices {

class BudgetPriceScreen : public ui::Screen {
    Q_OBJECT
public:
    // Opens ysdj for sole use and kmdmku shared, seeding ysdj while it is empty; nullptr with
    // a message when a table cannot be opened.
    static BudgetPriceScreen* make();
    ~BudgetPriceScreen() override;

    ui::EntryGrid* grid() const { return grid_; }
    const Table& prices() const { return *ysdj_; }

    enum Col { kCode, kName, kSpec, kUnit, kJm, kPrice };

protected:
    void closeTables() override;

private:
    BudgetPriceScreen(Table ysdj, Table kmdmku);
    // The code of the row is looked up as the cursor moves on to the name: true when known.
    bool checkCode(int row);
    void openQuickAdd(int row);
    void end();

    std::optional<Table> ysdj_, kmdmku_;
    ui::EntryGrid* grid_ = nullptr;
    ui::DisplayModeBox* display_ = nullptr;
};

class PriceDifferenceScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit PriceDifferenceScreen(QWidget* parent = nullptr);
    // What leaving the month box does: the computation for the boxes' period.
    void compute();
    const Table& result() const { return clyscj_; }

protected:
    void closeTables() override;

private:
    void exportShown();

    Table clyscj_, ysdj_, kmdmku_;
};

} // namespace tess::prices
