// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The materials store query "材料库查询", the team usage query "队伍领用料查询" and the code
// list queries (materials, teams, suppliers: one screen declared once, told apart by a spec).

#include "queries/layouts.h"
#include "queries/screens/slipfilters.h"
#include "store/period.h"

class QLineEdit;

namespace tess::queries {

class StoreQueryScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit StoreQueryScreen(QWidget* parent = nullptr);
    // What leaving the month box with a month 1 to 12 does.
    void loadMonth(const Period& p);
    const Table& lines() const { return lines_; }

protected:
    void closeTables() override;

private:
    AppDir dir_;
    WorkTable work_;
    Table lines_;
    Table kmdmku_;
    Table sgdwku_;
};

class TeamUsageScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit TeamUsageScreen(QWidget* parent = nullptr);
    // What leaving the month box does (any month number).
    void loadMonth();
    // What leaving the team or the material box does.
    void filterTeamAndCode();
    const Table& rows() const { return rows_; }
    QLineEdit* teamBox() const { return team_; }
    QLineEdit* codeBox() const { return code_; }

protected:
    void closeTables() override;

private:
    AppDir dir_;
    WorkTable work_;
    Table rows_; // the month's summary in code and team order
    Table kmdmku_;
    Table sgdwku_;
    QLineEdit* team_;
    QLineEdit* code_;
};

// One search mode of a code list: the box's rows kept (nullopt: the filter stays).
struct CodeSearch {
    QString entry;
    QString prompt;
    QString boxName;
    std::function<std::optional<RowPredicate>(const Table&, const QString&)> apply;
    ui::FilterBoxOptions options;
};

struct CodeListSpec {
    QString id; // the menu bar
    QString caption;
    const char16_t* table;
    bool codeOrder = false;                           // shown in code order; typing into the grid writes the code table
    std::vector<std::pair<QString, QString>> columns; // heading, field
    std::vector<CodeSearch> searches;
    QString firstPrompt;
    int downAfter; // the column whose Enter and Tab go on to the next row
};
const std::vector<CodeListSpec>& codeListSpecs();

class CodeListScreen : public ui::QueryScreen {
    Q_OBJECT
public:
    explicit CodeListScreen(const CodeListSpec& spec, QWidget* parent = nullptr);
    const Table& rows() const { return rows_; }

protected:
    void closeTables() override;

private:
    void writeBack(int row);

    const CodeListSpec& spec_;
    Table rows_;                  // the rows shown, in their order
    std::optional<Table> source_; // the code table itself, where the grid writes
    std::vector<int> sourceRow_;  // its row of each row shown
};

} // namespace tess::queries
