// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/screens/codescreens.h"

#include "shell/menu.h"
#include "store/catalogue.h"
#include "store/utf8.h"
#include "shell/session.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/tablegrid.h"

#include <QFont>
#include "ui/gridsearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::master {

namespace {

using ui::Column;

} // namespace

// Opens a code table exclusively and lets the user edit it in a grid; one CodeScreen class serves
// three tables, each described by a static definition. The registrations at the end pass a
// definition to make, which opens the table and gives it to the screen. Edits are saved as cells
// are left, while deletions stay marks until end purges and packs the table. The screen owns the
// table and the grid only points at it, so closing has to drop the grid first.
const CodeScreenDef& materialCodesDef() {
    static const CodeScreenDef d{
        utf8("materialCodesScreen"),
        utf8("kmdmku"),
        utf8("材料编号"),
        utf8("输入修改科目代码"),
        {Column(utf8("材料编号"), utf8("材料编号")), Column(utf8("材料名称"), utf8("材料名称")),
         Column(utf8("规格"), utf8("规格")), Column(utf8("单位"), utf8("单位")),
         Column(utf8("简码"), utf8("JM")).endsRow()},
        utf8("材料编号"),
        false,
        true,
        utf8("只做删除标记，退出时一并彻底删除！"),
        760,
    };
    return d;
}

const CodeScreenDef& teamCodesDef() {
    // The cursor goes from the pager number to the next row's team number; the project
    // column is reached by clicking it.
    static const CodeScreenDef d{
        utf8("teamCodesScreen"),
        utf8("sgdwku"),
        utf8("施工单位"),
        utf8("输入修改施工单位信息"),
        // A new row's number is blank, not 0: there is no team 0.
        {Column(utf8("队伍编号"), utf8("队伍编号")).digits(2).blankZeros(), Column(utf8("队伍名称"), utf8("队伍名称")),
         Column(utf8("法人代表"), utf8("法人代表")), Column(utf8("手机号码"), utf8("手机号码")),
         Column(utf8("办公电话"), utf8("办公电话")), Column(utf8("BP机号码"), utf8("bp机号杩")).endsRow(),
         Column(utf8("工程项目"), utf8("承包工程"))},
        utf8("队伍编号"),
        true,
        true,
        {},
        980,
    };
    return d;
}

const CodeScreenDef& supplierCodesDef() {
    static const CodeScreenDef d{
        utf8("supplierCodesScreen"),
        utf8("hysbmku"),
        utf8("供应商编码信息"),
        utf8("供应商编码信息"),
        {Column(utf8("供应商编号"), utf8("hysbh")), Column(utf8("供应商名称"), utf8("hysmc")),
         Column(utf8("供应商简码"), utf8("hysjm")).endsRow()},
        utf8("hysbh"),
        false,
        false,
        {},
        640,
    };
    return d;
}

// With numericKey a key of 0 counts as missing, just like a blank one; without it a key reading
// "0" is a real code and the row stays.
bool hasNoKey(const Table& t, int row, int keyField, bool numericKey) {
    if (t.key(row, keyField).empty()) return true;
    return numericKey && t.number(row, keyField).isZero();
}

// Only marks the keyless rows, so the row numbers in `shown` stay valid through the loop; pack
// then removes them together with rows marked earlier. An unknown key field marks nothing, but the
// pack still runs.
bool purgeRows(Table& t, const std::vector<int>& shown, const QString& keyField, bool numericKey, QString* error) {
    const int key = t.fieldIndex(keyField);
    if (key >= 0)
        for (int row : shown)
            if (hasNoKey(t, row, key, numericKey)) t.setDeleted(row, true);
    return t.pack(error);
}

CodeScreen* CodeScreen::make(const CodeScreenDef& def, const AppDir& dir) {
    QString error;
    auto t = Table::open(catalogue::pathOf(dir, def.table), OpenMode::Exclusive, &error);
    if (!t) {
        ui::say(error);
        return nullptr;
    }
    return new CodeScreen(def, std::make_unique<Table>(std::move(*t)));
}

// In the body use table_, not `table`: the parameter has been moved from and is null.
CodeScreen::CodeScreen(const CodeScreenDef& def, std::unique_ptr<tess::Table> table)
    : ui::Screen(def.caption), def_(def), table_(std::move(table)) {
    setObjectName(def.objectName);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ui::makeHeading(this, def.heading));

    grid_ = new ui::EntryGrid(table_.get(), def.columns, this);
    grid_->setAppendAllowed(true);
    // Each edit reaches the file as its cell is left: a crash loses at most the open cell.
    grid_->onWritten = [this](int, QString* error) { return table_->save(error); };
    lay->addWidget(grid_, 1);

    auto* controls = new QHBoxLayout;
    display_ = new ui::DisplayModeBox(grid_, def.headingItem ? ui::DisplayModeBox::HeadingItem : 0, this);
    if (def.headingItem)
        // "显示方式" shows what it showed, from the first row.
        connect(display_, &QComboBox::activated, this, [this](int i) {
            // activated also fires when the user picks the entry already showing, but not when
            // code changes the box, so showMode does not move the cursor through here.
            if (i != 0) return;
            grid_->goFirst();
            grid_->setFocus(Qt::OtherFocusReason);
        });
    controls->addWidget(display_);
    // Finding a code among hundreds: by its number, its short code or its name.
    std::vector<int> searched{0, 1};
    // Columns 0 and 1 are searched in every table, short codes where a heading has one: materials
    // give 0, 1, 4, suppliers 0, 1, 2, teams just 0, 1.
    for (int c = 2; c < int(def.columns.size()); ++c)
        if (def.columns[std::size_t(c)].heading.contains(QStringLiteral("简码"))) searched.push_back(c);
    controls->addWidget(new ui::GridSearch(grid_, searched, this));
    controls->addStretch();
    const auto buttons = ui::EditButtons::make(this, def.deleteTip);
    buttons.addTo(controls);
    lay->addLayout(controls);

    connect(buttons.insert, &QPushButton::clicked, this, &CodeScreen::insertRow);
    connect(buttons.remove, &QPushButton::clicked, this, &CodeScreen::deleteRow);
    connect(buttons.restore, &QPushButton::clicked, this, &CodeScreen::restoreRow);
    connect(buttons.end, &QPushButton::clicked, this, &CodeScreen::end);

    resize(def.width, 520);
    grid_->goFirst();
    setFocusProxy(grid_);
}

// The grid and its mode box are set separately and must agree; the cursor goes to the new row
// after the mode has changed.
void CodeScreen::insertRow() {
    const int row = grid_->appendRow(-1);
    grid_->setDisplayMode(ui::DisplayMode::Kept);
    display_->showMode(ui::DisplayMode::Kept);
    grid_->setCurrent(row, grid_->firstStop());
    grid_->setFocus(Qt::OtherFocusReason);
}

// The box follows only when deleteCurrent answers Ok. The row can be brought back by restoreRow
// until end packs the table.
void CodeScreen::deleteRow() {
    if (grid_->deleteCurrent() == Answer::Ok) display_->showMode(ui::DisplayMode::Kept);
    grid_->viewport()->update();
}

void CodeScreen::restoreRow() {
    grid_->restoreCurrent();
    grid_->viewport()->update();
}

void CodeScreen::end() {
    if (isClosing()) return;
    // An edit still open in a cell is written first; a refused one keeps the screen open.
    if (!grid_->commitOpenEdit()) return;
    // shownRows is read after this refresh, so the purge works from the list as it stands with the
    // last edit in.
    grid_->refresh();
    QString error;
    const int before = table_->rowCount();
    // A failed pack skips the save; either failure keeps the screen open with the grid redrawn.
    if (!purgeRows(*table_, grid_->shownRows(), def_.keyField, def_.numericKey, &error) || !table_->save(&error)) {
        grid_->refresh();
        ui::say(error);
        return;
    }
    // With 120 rows before and 3 purged, this reports 117 and 3.
    ui::sayCounts(windowTitle(), table_->rowCount(), before - table_->rowCount());
    closeScreen();
}

// Left to Qt, the grid would be deleted as a child in the base class destructor, after the member
// table_ had already gone.
void CodeScreen::closeTables() {
    // The grid goes first: it must never outlive the table it shows.
    delete grid_;
    grid_ = nullptr;
    table_.reset();
}

namespace {
// The session's folder is looked up inside the lambda, when a screen is made, not while these
// static objects are being constructed.
const shell::BarRegistration materials{"master.materials",
                                       [] { return CodeScreen::make(materialCodesDef(), shell::session().appDir); }};
const shell::BarRegistration teams{"master.teams",
                                   [] { return CodeScreen::make(teamCodesDef(), shell::session().appDir); }};
const shell::BarRegistration suppliers{"master.suppliers",
                                       [] { return CodeScreen::make(supplierCodesDef(), shell::session().appDir); }};
} // namespace

} // namespace tess::master
