// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The balance table query "材料消耗(库存）明细表" and the detailed ledger query "明细帐查询".

#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"
#include "ui/queryscreen.h"

class QLineEdit;

namespace tess::queries {

class BalanceQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit BalanceQueryScreen(QWidget* parent = nullptr);
    // What leaving the month box does for a valid month.
    void loadMonth(const Period& p);
    const Table& lines() const { return yeku_; }

protected:
    void closeTables() override;

private:
    void exportShown();

    AppDir dir_;
    Table yeku_;
    Table kmdmku_;
    bool fromFile_ = false;
};

class LedgerQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit LedgerQueryScreen(QWidget* parent = nullptr);
    // What leaving the year box does.
    void loadYear(const QString& yearText);
    const Table& lines() const { return ledger_; }

protected:
    void closeTables() override;

private:
    void exportShown();
    void showFirstColumns();

    AppDir dir_;
    Table work_;   // the working table wzmxzku, held (and emptied) while the screen is open
    Table ledger_; // the year's lines shown
    Table kmdmku_;
    Table sgdwku_;
    bool workOpen_ = false;
};

} // namespace tess::queries
