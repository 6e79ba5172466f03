// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "材料计划录入" (plan entry), "材料计划查询" (plan query) and the two "材料计划、进货量分析"
// screens (plans against receipts in total, against one team's issues).

#include "plans/entry.h"
#include "store/table.h"
#include "ui/queryscreen.h"
#include "ui/screen.h"

#include <optional>

class QLineEdit;

namespace tess::ui {
class EntryGrid;
class YearMonthBoxes;
} // namespace tess::ui

namespace tess::plans {

class PlanEntryScreen : public ui::Screen {
    Q_OBJECT
public:
    // Opens cljhku and kmdmku for sole use; nullptr with a message when one cannot be opened.
    static PlanEntryScreen* make();
    ~PlanEntryScreen() override;

    ui::EntryGrid* grid() const { return grid_; }
    ui::YearMonthBoxes* boxes() const { return boxes_; }
    QLineEdit* teamBox() const { return team_; }
    QLineEdit* planBox() const { return plan_; }
    const Table& plans() const { return *cljhku_; }
    // What leaving the team number box does: the grid shows the plan the four boxes name.
    void applySelection();

    enum Col { kCode, kName, kSpec, kUnit, kJm, kQty, kNote };

protected:
    void closeTables() override;

private:
    PlanEntryScreen(Table cljhku, Table kmdmku);
    // Files the row under the plan shown.
    void stamp(int row);
    bool checkCode(int row);
    void openPickList(int row, const QString& text);
    void openQuickAdd(int row);
    void end();
    bool refuseUncodedLine();
    void escape();

    std::optional<Table> cljhku_, kmdmku_;
    std::optional<PlanSelection> selection_;
    ui::EntryGrid* grid_ = nullptr;
    ui::YearMonthBoxes* boxes_ = nullptr;
    QLineEdit* team_ = nullptr;
    QLineEdit* plan_ = nullptr;
};

class PlanQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit PlanQueryScreen(QWidget* parent = nullptr);
    const Table& plans() const { return cljhku_; }

private:
    void exportShown();

    Table cljhku_, kmdmku_, sgdwku_;
    QLineEdit* year_ = nullptr;
    QLineEdit* month_ = nullptr;
};

class PlanAnalysisScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit PlanAnalysisScreen(bool perTeam, QWidget* parent = nullptr);
    // The computation for the boxes' period (and team).
    void compute();
    const Table& result() const { return cljhclku_; }
    QLineEdit* teamBox() const { return team_; }

protected:
    void closeTables() override;

private:
    void exportShown();

    bool perTeam_;
    Table cljhclku_, cljhku_, kmdmku_;
    QLineEdit* team_ = nullptr;
};

} // namespace tess::plans
