// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The code maintenance screens of the three master tables: "材料编号" (kmdmku), "施工单位"
// (sgdwku) and "供应商编码信息" (hysbmku). One pattern: the table opened for sole use, an
// editable grid over it in stored order, "插入", "删除" (mark, then ask "确定吗！"), "恢复",
// the display drop-down, and "结束", which drops the rows without a key among those the
// display shows, removes every marked row for good and saves the table.

#include "store/appdir.h"
#include "store/table.h"
#include "ui/entrygrid.h"
#include "ui/screen.h"

#include <memory>

class QPushButton;

namespace tess::ui {
class DisplayModeBox;
}

namespace tess::master {

struct CodeScreenDef {
    QString objectName;
    QString table; // catalogue name
    QString caption;
    QString heading;
    std::vector<ui::Column> columns;
    QString keyField;
    bool numericKey = false;  // zero counts as no key, as an empty field does
    bool headingItem = false; // the display drop-down starts at "显示方式"
    QString deleteTip;        // tooltip of "删除", when the screen has one
    int width = 760;
};

const CodeScreenDef& materialCodesDef();
const CodeScreenDef& teamCodesDef();
const CodeScreenDef& supplierCodesDef();

// Whether a row has no key: the key field trimmed empty, or for a numeric key also zero.
bool hasNoKey(const Table& t, int row, int keyField, bool numericKey);

// "结束" on a table: marks the rows without a key among `shown`, then removes every marked
// row. Needs the table in sole use. False with a message when it cannot pack.
bool purgeRows(Table& t, const std::vector<int>& shown, const QString& keyField, bool numericKey, QString* error);

class CodeScreen : public ui::Screen {
    Q_OBJECT
public:
    // Opens the table of `def` in the application folder for sole use and builds the screen;
    // nullptr (after saying why) when the table cannot be opened.
    static CodeScreen* make(const CodeScreenDef& def, const AppDir& dir);

    ui::EntryGrid* grid() const { return grid_; }
    tess::Table* table() const { return table_.get(); }

    void insertRow();
    void deleteRow();
    void restoreRow();
    // "结束": purge, save and close. A table that cannot be saved is said so, and the
    // screen stays open with its rows, so the work can be saved once the cause is cleared.
    void end();

protected:
    void closeTables() override;

private:
    CodeScreen(const CodeScreenDef& def, std::unique_ptr<tess::Table> table);

    CodeScreenDef def_;
    std::unique_ptr<tess::Table> table_;
    ui::EntryGrid* grid_ = nullptr;
    ui::DisplayModeBox* display_ = nullptr;
};

} // namespace tess::master
