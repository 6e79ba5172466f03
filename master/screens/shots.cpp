// SPDX-License-Identifier: GPL-3.0-or-later
// The pick lists and quick-add dialogs as `tessaline shot` shows them: over the folder's
// own code tables, for a caller line held in memory.

#include "master/screens/picklists.h"
#include "store/fields.h"
#include "master/screens/quickadd.h"
#include "shell/mainwindow.h"
#include "shell/shots.h"
#include "store/catalogue.h"
#include "store/utf8.h"
#include "shell/session.h"

#include <map>

namespace tess::master {
namespace {

// What one shot's window works on; it lives as long as the program, so the window never
// outlives its tables however late it is deleted.
struct Stage {
    Table codes;
    Table lines;
    // `line` points into `lines` of the same Stage, so a filled Stage must not be copied or moved.
    CallerLine line;
};

// Prepares what a shot works on: the code table from the folder, a lines table with one row in
// memory, and a caller line pointing at that row. The registrations below call it, open the real
// list or dialog over the result and return the widget. Running a shot again reuses its Stage and
// overwrites the tables in it.
Stage& stage(shell::ShotContext& c, const char* shot, const char* codes, const char* lines, const char* field,
             const QString& value = {}) {
    static std::map<QString, Stage> stages;
    // A std::map doesn't move its entries when others are added, so the references and pointers
    // given out stay good.
    Stage& st = stages[QString::fromLatin1(shot)];
    const QString codesName = QString::fromLatin1(codes), linesName = QString::fromLatin1(lines);
    QString error;
    auto t = Table::open(catalogue::pathOf(c.dir, codesName), OpenMode::ReadOnly, &error);
    // When the table can't be opened, an empty one with the catalogue's fields takes its place,
    // and the shot still shows the window. Both table names must be in the catalogue, as the
    // result of find() is used unchecked.
    st.codes = t ? std::move(*t) : Table(catalogue::find(codesName)->fields);
    st.lines = Table(catalogue::find(linesName)->fields);
    const int row = st.lines.appendBlank();
    // Some line tables may lack the slip number field; those that have it get a number for the
    // lists that read it in open().
    if (st.lines.fieldIndex(fld::料单编号) >= 0) st.lines.setText(row, fld::料单编号, u"000001", nullptr);
    st.lines.setText(row, QString::fromUtf8(field), value, nullptr);
    // Starts from a fresh line, so nothing set by an earlier run of the same shot remains.
    st.line = CallerLine{};
    st.line.over = c.main;
    st.line.lines = &st.lines;
    st.line.row = row;
    return st;
}

template <class W>
QWidget* opened(W* w) {
    w->open();
    return w;
}

const shell::ShotRegistration slipMaterials{
    "master.pick.slipMaterials", [](shell::ShotContext& c) -> QWidget* {
        Stage& st = stage(c, "master.pick.slipMaterials", "kmdmku", "wzku", "材料编号");
        // Nothing is handed over here, so the list opens on all codes. The list takes its own copy
        // of the line, which still points to the Stage's table.
        return opened(new MaterialPickList(MaterialPickList::Slip, st.codes, st.line));
    }};
const shell::ShotRegistration planMaterials{
    "master.pick.planMaterials", [](shell::ShotContext& c) -> QWidget* {
        Stage& st = stage(c, "master.pick.planMaterials", "kmdmku", "cljhku", "材料编号");
        return opened(new MaterialPickList(MaterialPickList::Plan, st.codes, st.line));
    }};
const shell::ShotRegistration teams{"master.pick.teams", [](shell::ShotContext& c) -> QWidget* {
                                        Stage& st = stage(c, "master.pick.teams", "sgdwku", "wzku", "材料编号");
                                        return opened(new TeamPickList(st.codes, st.line));
                                    }};
const shell::ShotRegistration slipSuppliers{
    "master.pick.slipSuppliers", [](shell::ShotContext& c) -> QWidget* {
        Stage& st = stage(c, "master.pick.slipSuppliers", "hysbmku", "wzku", "HYSBH");
        return opened(new SupplierPickList(SupplierPickList::Slip, st.codes, st.line));
    }};
const shell::ShotRegistration paymentSuppliers{
    "master.pick.paymentSuppliers", [](shell::ShotContext& c) -> QWidget* {
        Stage& st = stage(c, "master.pick.paymentSuppliers", "hysbmku", "hysfkku", "hysbh");
        return opened(new SupplierPickList(SupplierPickList::Payment, st.codes, st.line));
    }};
const shell::ShotRegistration materialQuickAdd{
    "master.quickAdd.material", [](shell::ShotContext& c) -> QWidget* {
        // The value goes into the line's 材料编号, where open() reads it as the code to be added.
        Stage& st = stage(c, "master.quickAdd.material", "kmdmku", "wzku", "材料编号", utf8("0999001"));
        return opened(new MaterialQuickAdd(MaterialQuickAdd::Slip, st.codes, st.line));
    }};
const shell::ShotRegistration supplierQuickAdd{"master.quickAdd.supplier", [](shell::ShotContext& c) -> QWidget* {
                                                   Stage& st =
                                                       stage(c, "master.quickAdd.supplier", "hysbmku", "wzku", "HYSBH");
                                                   // Set after stage(), which resets the line, and
                                                   // before the dialog is made, which copies it.
                                                   st.line.handed = utf8("999");
                                                   return opened(new SupplierQuickAdd(st.codes, st.line));
                                               }};

} // namespace
} // namespace tess::master
