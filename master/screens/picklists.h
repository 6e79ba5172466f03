// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pick lists of the master tables that entry screens open over themselves.
//
//     auto* p = new master::MaterialPickList(master::MaterialPickList::Slip, kmdmku, line);
//     p->open();   // lists the codes beginning with line.handed; a double-click on a code
//                  // writes it into the line and closes
//
// They leave the menu gate flags alone and never leave the code table filtered: their
// filters live in their own grid. Each hands its result back as its caller expects: into
// the caller's line, or through the caller line's `chosen`.

#include "master/screens/caller.h"
#include "ui/picklist.h"

namespace tess::master {

// Tab and Enter in `column` of a read-only grid go to the next row; Enter elsewhere
// moves on like Tab.
void endRowsAt(ui::TableGrid* grid, int column);

// "材料编号帮助" (slip screens) and "材料编码信息" (plan entry).
class MaterialPickList : public ui::PickList {
    Q_OBJECT
public:
    enum Member { Slip, Plan };
    MaterialPickList(Member member, tess::Table& kmdmku, CallerLine caller);
    Member member() const { return member_; }
    const QString& handed() const { return caller_.handed; }
    // Remembers the caller's place, pauses its lookup and shows the list.
    void open() override;

private:
    void back(const QString* chosen);

    Member member_;
    CallerLine caller_;
    QString slip_;
};

// "施工单位信息查询": teams for the "队伍" cell of the slip screens.
class TeamPickList : public ui::PickList {
    Q_OBJECT
public:
    TeamPickList(tess::Table& sgdwku, CallerLine caller);
    void open() override;

private:
    CallerLine caller_;
    QString slip_;
};

// "供应商编码信息": suppliers for the slip header (hands the chosen number back to the
// caller) or for a payment line (writes its hysbh).
class SupplierPickList : public ui::PickList {
    Q_OBJECT
public:
    enum Member { Slip, Payment };
    SupplierPickList(Member member, tess::Table& hysbmku, CallerLine caller);
    Member member() const { return member_; }
    void open() override;

private:
    void back(const QString* chosen);

    Member member_;
    CallerLine caller_;
};

} // namespace tess::master
