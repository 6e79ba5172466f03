// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/screens/picklists.h"
#include "store/fields.h"
#include "store/utf8.h"

#include "master/search.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

namespace tess::master {

namespace {

using ui::Column;

// Lists over the material, team and supplier code tables, opened from an entry line so that a code
// can be picked instead of typed. The constructors set up columns, search modes and end keys;
// open() takes what it needs from the caller line and sets the first filter; onPick or onEnd then
// returns control to the caller. The material lists and the payment supplier list pause the
// caller's lookup in open() and resume it in back(), so the two calls must stay paired. A null
// choice in back() means the list was ended without a pick.
class RowEndKeys : public QObject {
public:
    RowEndKeys(ui::TableGrid* grid, int column) : QObject(grid), grid_(grid), column_(column) {
        grid->installEventFilter(this);
    }

protected:
    // Returning true consumes the key, so the grid's own handling of Tab and Enter doesn't run
    // after the move. With column 2, Enter at row 4, column 1 goes to column 2, and from there to
    // row 5, column 0.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        // The keypad's Enter carries KeypadModifier, so that one is let through; a key with Shift,
        // Ctrl or Alt is left to the grid.
        if (ke->modifiers() & ~Qt::KeypadModifier) return false;
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (!enter && ke->key() != Qt::Key_Tab) return false;
        const QModelIndex cur = grid_->currentIndex();
        if (!cur.isValid()) return false;
        QModelIndex next;
        // The last column ends the row too, for a cursor placed beyond `column_`: in the
        // five-column plan list it goes from column 3 to 4, then to the next row.
        if (cur.column() == column_ || cur.column() == grid_->model()->columnCount() - 1)
            next = grid_->model()->index(cur.row() + 1, 0);
        else
            next = grid_->model()->index(cur.row(), cur.column() + 1);
        // Below the last row there is no valid index: the cursor stays where it is, and the key is
        // still consumed.
        if (next.isValid()) grid_->setCurrentIndex(next);
        return true;
    }

private:
    ui::TableGrid* grid_;
    int column_;
};

void addModes(ui::PickList* p, const std::vector<SearchMode>& modes) {
    for (const SearchMode& m : modes) {
        ui::FilterBoxOptions o;
        o.maxLength = m.maxLength;
        o.digitsOnly = m.digitsOnly;
        // The lambda keeps its own copy of the rule, because it runs at each typing, long after
        // this loop's reference is gone.
        const SearchRule rule = m.rule;
        p->filterBar()->addTextMode(
            m.entry, m.prompt, m.boxName, [rule](const QString& typed) { return searchFilter(rule, typed); }, o);
    }
}

std::vector<Column> materialColumns(MaterialPickList::Member m) {
    if (m == MaterialPickList::Slip)
        return {Column(utf8("材料编号"), utf8("材料编号")), Column(utf8("材料名称"), utf8("材料名称")),
                Column(utf8("规格"), utf8("规格")), Column(utf8("单位"), utf8("单位"))};
    return {Column(utf8("材料编号"), utf8("材料编号")), Column(utf8("材料名称"), utf8("材料名称")),
            Column(utf8("规格型号"), utf8("规格")), Column(utf8("单位"), utf8("单位")),
            Column(utf8("简码"), utf8("JM"))};
}

} // namespace

// The filter makes itself a child of the grid and is deleted with it, so the pointer need not be
// kept.
void endRowsAt(ui::TableGrid* grid, int column) { new RowEndKeys(grid, column); }

// ---------------------------------------------------------------- materials

MaterialPickList::MaterialPickList(Member member, tess::Table& kmdmku, CallerLine caller)
    : ui::PickList(member == Slip ? utf8("材料编号帮助") : utf8("材料编码信息"),
                   member == Slip ? utf8("材料编号查询") : utf8("材料编码信息"), &kmdmku, materialColumns(member),
                   caller.over),
      member_(member), caller_(std::move(caller)) {
    setObjectName(member == Slip ? utf8("slipMaterialPick") : utf8("planMaterialPick"));
    setEscapeEnds(true); // a list opened by a stray q is left with Esc, as with 结束
    if (member == Slip) {
        addModes(this, slipMaterialModes());
        addRowStyleBox(ui::RowStyleBox::WithGreyDeleted);
    } else {
        addModes(this, planMaterialModes());
        filterBar()->setPrompt(utf8("简  码"));
        addDisplayModeBox(ui::DisplayModeBox::ClearsFilter);
        endButton()->setToolTip(utf8("结束操作退出"));
        endRowsAt(grid(), 2);
    }
    // The pointer passed to back() is to a local string and is good only for the length of that
    // call.
    onPick = [this](int row) {
        const QString code = grid()->table().text(row, fld::材料编号);
        back(&code);
    };
    onEnd = [this] { back(nullptr); };
}

// The slip number is read before the lookup is paused and the list shown, because back() needs it
// to show the same slip again. An empty `handed` gives an empty filter, which lists all codes.
void MaterialPickList::open() {
    if (member_ == Slip) {
        slip_ = caller_.text(utf8("料单编号")).trimmed();
        setInitialFilter(beginsWith(utf8("材料编号"), caller_.handed));
    } else {
        setInitialFilter(beginsWith(utf8("材料编号"), caller_.handed));
    }
    caller_.lookup(false);
    ui::PickList::open();
}

// The order matters: the lookup is resumed and the caller put back on its slip or row first, and
// the code is written last, into the place just restored. Ending without a pick takes the same way
// but writes nothing.
void MaterialPickList::back(const QString* chosen) {
    if (member_ == Plan && chosen) caller_.handBack(*chosen);
    caller_.lookup(true);
    if (member_ == Slip) {
        if (caller_.showSlip) caller_.showSlip(slip_);
    } else if (caller_.goToRow) {
        caller_.goToRow(caller_.row);
    }
    if (chosen) caller_.write(utf8("材料编号"), *chosen);
}

// ---------------------------------------------------------------- teams

TeamPickList::TeamPickList(tess::Table& sgdwku, CallerLine caller)
    : ui::PickList(utf8("施工单位信息查询"), utf8("施工单位信息查询"), &sgdwku,
                   {Column(utf8("队伍编号"), utf8("队伍编号")), Column(utf8("队伍名称"), utf8("队伍名称")),
                    Column(utf8("法人代表"), utf8("法人代表")), Column(utf8("手机号码"), utf8("手机号码")),
                    Column(utf8("办公电话"), utf8("办公电话")), Column(utf8("工程项目"), utf8("承包工程"))},
                   caller.over),
      caller_(std::move(caller)) {
    setObjectName(utf8("teamPick"));
    addModes(this, teamModes());
    addRowStyleBox(ui::RowStyleBox::WithGreyDeleted);
    endRowsAt(grid(), 4);
    // The lookup was not paused for this list, so there is none to resume; the slip is shown again
    // before the number is written.
    onPick = [this](int row) {
        if (caller_.showSlip) caller_.showSlip(slip_);
        caller_.writeNumber(utf8("队伍编号"), grid()->table(), row, utf8("队伍编号"));
    };
    onEnd = [this] {
        if (caller_.showSlip) caller_.showSlip(slip_);
    };
}

void TeamPickList::open() {
    slip_ = caller_.text(utf8("料单编号")).trimmed();
    ui::PickList::open();
}

// ---------------------------------------------------------------- suppliers

SupplierPickList::SupplierPickList(Member member, tess::Table& hysbmku, CallerLine caller)
    : ui::PickList(utf8("供应商编码信息"), utf8("供应商编码信息"), &hysbmku,
                   {Column(utf8("供应商编号"), utf8("hysbh")), Column(utf8("供应商名称"), utf8("hysmc")),
                    Column(utf8("供应商简码"), utf8("hysjm"))},
                   caller.over),
      member_(member), caller_(std::move(caller)) {
    setObjectName(member == Slip ? utf8("slipSupplierPick") : utf8("paymentSupplierPick"));
    addModes(this, member == Slip ? slipSupplierModes() : paymentSupplierModes());
    filterBar()->setPrompt(utf8("简  码"));
    addDisplayModeBox(ui::DisplayModeBox::ClearsFilter);
    endButton()->setToolTip(utf8("结束操作退出"));
    endRowsAt(grid(), 2);
    grid()->horizontalHeader()->setStretchLastSection(true);
    resize(600, 480);
    onPick = [this](int row) {
        const QString number = grid()->table().trimmed(row, fld::hysbh);
        back(&number);
    };
    onEnd = [this] { back(nullptr); };
}

// Only the payment list pauses the lookup. The slip list instead starts at the suppliers whose
// number begins with what was typed in the header.
void SupplierPickList::open() {
    if (member_ == Slip) {
        setInitialFilter(beginsWith(utf8("hysbh"), caller_.handed));
    } else {
        setInitialFilter({});
        caller_.lookup(false);
    }
    ui::PickList::open();
}

// The slip header only gets the number through handBack(); it returns early since open() paused
// nothing for it.
void SupplierPickList::back(const QString* chosen) {
    if (member_ == Slip) {
        if (chosen) caller_.handBack(*chosen);
        return;
    }
    caller_.lookup(true);
    if (caller_.goToRow) caller_.goToRow(caller_.row);
    if (chosen) caller_.write(utf8("hysbh"), *chosen);
}

} // namespace tess::master
