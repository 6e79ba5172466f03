// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two opening screens of "初次建帐": the opening balances "初始建帐" over yeku, and the
// opening summary ledger "建立初次汇总帐" over hzku. Both empty their working table when they
// open, fill it when a period is accepted, are edited in an entry grid with two-stage delete,
// and write the working table over the period file on "结束". Every change reaches the disk as
// it is made; work a crash cut short is offered back when its period is given again.

#include "master/screens/caller.h"
#include "store/period.h"
#include "store/table.h"
#include "store/worklog.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/screen.h"
#include "ui/tablemodel.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tess::ui {
class DisplayModeBox;
class EntryGrid;
class YearMonthBoxes;
} // namespace tess::ui

namespace tess::period {

class OpeningScreen : public ui::Screen {
    Q_OBJECT
public:
    ~OpeningScreen() override;

    ui::EntryGrid* grid() const { return grid_; } // objectName "entryGrid"
    ui::YearMonthBoxes* boxes() const { return boxes_; }
    tess::Table& work() { return *work_; }
    tess::Table& codes() { return *codes_; }
    // Accepts a period as leaving the month box with it does (for pictures of a filled screen).
    void acceptPeriod(const Period& p) { accept(p); }

protected:
    // Opens the working table (emptied) and kmdmku; a failure is shown and the screen closes.
    OpeningScreen(const QString& caption, const QString& heading, const QString& workTable, OpenMode codesMode,
                  const QString& screenId, const QString& resumeQuestion, const QString& changedQuestion,
                  QWidget* parent);
    // Builds the grid, the buttons and the display box.
    void build(std::vector<ui::Column> columns);
    // The period was accepted: fill the working table; false when nothing was filled.
    virtual bool fill(const Period& p) = 0;
    // The data file "结束" writes for period p.
    virtual QString fileName(const Period& p) const = 0;
    // Asks whether to take back the work left unfinished on p, if any, and does so on 是.
    bool resumed(const Period& p);
    // "结束" of the screen.
    virtual void finish() = 0;
    // Opens the grid and the buttons after a fill.
    void enableEditing();
    // Writes the working table over the data file `name`, then empties it. False with a
    // message shown.
    bool saveOver(const QString& name);
    // The moves the screen itself makes: the grid's leave rules stand aside.
    ui::ProgramMoves moves_{this};
    void closeTables() override;
    // Tables of the subclass the grid's windows read.
    virtual void releaseTables() {}
    bool failed(const QString& error);
    // The row `row` as the master pick lists and quick-add see it; after they write into it
    // the cursor goes to `backTo`.
    master::CallerLine callerLine(int row, int backTo);

    std::optional<tess::Table> work_;
    std::unique_ptr<WorkLog> log_; // the working table's changes, until "结束"
    QString screenId_, resumeQuestion_, changedQuestion_;
    std::function<void()> flushNow_;
    std::optional<tess::Table> codes_;
    std::optional<Period> accepted_;
    ui::EntryGrid* grid_ = nullptr;
    ui::YearMonthBoxes* boxes_ = nullptr;
    ui::DisplayModeBox* display_ = nullptr;
    ui::EditButtons buttons_;
    bool broken_ = false;
    bool lockBoxes_ = false; // the period can no longer change once accepted

private:
    void accept(const Period& p);
    void insertRow();
    void deleteRow();
    QLabel* heading_ = nullptr;
};

// "初始建帐": closing quantity and amount of every material for one month.
class OpeningBalanceScreen : public OpeningScreen {
    Q_OBJECT
public:
    explicit OpeningBalanceScreen(QWidget* parent = nullptr);
    enum Col { kCode, kName, kSpec, kUnit, kQty, kAmount };

    // The question "结束" asks about row `row`, empty when its figures agree.
    QString mismatchQuestion(int row) const;

protected:
    bool fill(const Period& p) override;
    QString fileName(const Period& p) const override;
    void finish() override;

private:
    void codeLeft(int row);
    void openPickList(int row, const QString& prefix);
    void openQuickAdd(int row);
};

// "建立初次汇总帐": the month summary file typed by hand.
class OpeningSummaryScreen : public OpeningScreen {
    Q_OBJECT
public:
    explicit OpeningSummaryScreen(QWidget* parent = nullptr);
    enum Col { kCode, kName, kSpec, kUnit, kTeam, kMonthQty, kMonthAmt, kYearQty, kYearAmt, kCumQty, kCumAmt };

protected:
    bool fill(const Period& p) override;
    QString fileName(const Period& p) const override;
    void finish() override;

private:
    void openTeamPick(int row);
    void releaseTables() override;
    std::optional<tess::Table> teams_;
};

} // namespace tess::period
