// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The payable query "应付材料款查询", the payment query
// "材料款支付情况查询" and the arrears analysis "货款分析".

#include "store/appdir.h"
#include "store/table.h"
#include "ui/queryscreen.h"
#include "ui/screen.h"

class QLineEdit;

namespace tess::ui {
class YearMonthBoxes;
}

namespace tess::payments {

// The year and month boxes of the "…时间" filter modes: leaving the year box goes on to the
// month box; the month box sends the cursor back while the year has fewer than 4 digits.
struct PeriodFilterBoxes {
    QLineEdit* year;
    QLineEdit* month;
};

class PayableQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit PayableQueryScreen(const AppDir& dir, QWidget* parent = nullptr);
    const Table& rows() const { return hfjs_; }

protected:
    void closeTables() override;

private:
    void exportShown();
    AppDir dir_;
    Table hfjs_, hysbmku_, kmdmku_;
};

class PaymentQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit PaymentQueryScreen(const AppDir& dir, QWidget* parent = nullptr);
    const Table& rows() const { return hysfkku_; }

protected:
    void closeTables() override;

private:
    void exportShown();
    AppDir dir_;
    Table hysfkku_, hysbmku_;
};

class ArrearsScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit ArrearsScreen(const AppDir& dir, QWidget* parent = nullptr);
    const Table& rows() const { return hkhz_; }
    // What leaving the month box does: the analysis up to and including the boxes' period.
    void compute();

protected:
    void closeTables() override;

private:
    void exportShown();
    AppDir dir_;
    Table hkhz_, hkfkhz_, hysbmku_;
};

} // namespace tess::payments
