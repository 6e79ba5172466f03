// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/screens/paymententry.h"
#include "store/fields.h"

#include "master/screens/picklists.h"
#include "payments/paymentrows.h"
#include "payments/screens/datecell.h"
#include "shell/menu.h"
#include "store/catalogue.h"
#include "store/utf8.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/focus.h"
#include "ui/hintline.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::payments {

namespace {
// Lets a clerk enter the payments of one period: make opens the payment table, the constructor
// builds the grid over it, and acceptPeriod filters the rows and enables editing. From then on the
// grid calls arrive and leave as the cursor moves; these check the supplier, method and date,
// stamp the period into the row and save through persist. Deleting only marks rows, and finish
// purges them, saves, reports the counts and closes. The grid holds a pointer to pays_, so that
// member is refilled but not moved while the screen lives.
QLabel* heading(const QString& text, const QString& name, int grow, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + grow);
    f.setBold(true);
    l->setFont(f);
    return l;
}
} // namespace

// A screen is built only with the table in hand: a missing file is created from the catalogue's
// fields, then opened exclusively like an existing one. A failure is shown and gives nullptr.
PaymentEntryScreen* PaymentEntryScreen::make(const AppDir& dir) {
    QString error;
    const QString path = catalogue::pathOf(dir, u"hysfkku");
    std::optional<Table> t;
    if (QFileInfo::exists(path))
        t = Table::open(path, OpenMode::Exclusive, &error);
    else if (Table::create(path, catalogue::find(u"hysfkku")->fields, &error))
        t = Table::open(path, OpenMode::Exclusive, &error);
    if (!t) {
        ui::say(error);
        return nullptr;
    }
    return new PaymentEntryScreen(dir, std::move(*t));
}

PaymentEntryScreen::PaymentEntryScreen(const AppDir& dir, Table pays)
    : ui::Screen(utf8("付款录入")), dir_(dir), pays_(std::move(pays)) {
    setObjectName(utf8("paymentEntry"));
    QString error;
    // Without a readable supplier table the screen still opens, on a blank one; supplier numbers
    // then count as unknown.
    if (auto t = Table::open(catalogue::pathOf(dir_, u"hysbmku"), OpenMode::ReadOnly, &error))
        hysbmku_ = std::move(*t);
    else
        hysbmku_ = catalogue::blank(u"hysbmku");

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(heading(utf8("供应商付款情况录入"), utf8("headingLabel"), 6, this));
    auto* top = new QHBoxLayout;
    top->addWidget(heading(utf8("输  入"), utf8("inputLabel"), 2, this));
    boxes_ = new ui::YearMonthBoxes(this);
    for (QLineEdit* b : {boxes_->yearBox(), boxes_->monthBox()})
        b->setValidator(new QRegularExpressionValidator(QRegularExpression(utf8("[0-9]*")), b));
    top->addWidget(boxes_);
    top->addStretch(1);
    lay->addLayout(top);

    const auto supplierColumn = [this](const char* headingText, const char* field) {
        const QString f = utf8(field);
        return ui::Column::computed(utf8(headingText),
                                    [this, f](const Table&, int row) { return supplierField(row, f); })
            .skipped();
    };
    // The order must follow the Col enum, since arrive, leave, the date delegate and the hints
    // address columns by those numbers: 付款金额 is sixth here and cAmount is 5.
    std::vector<ui::Column> cols = {
        ui::Column(utf8("付款日期"), utf8("rq")).width(110),
        ui::Column(utf8("供应商编码"), utf8("hysbh"))
            .digits(3)
            .width(80)
            .onDoubleClick([this](int row, const QString&) { pickSupplier(row); }),
        supplierColumn("供应商名称", "hysmc").width(220),
        supplierColumn("简码", "hysjm").width(80),
        ui::Column(utf8("支付方式"), utf8("fkfs")).maxLen(12).width(110),
        ui::Column(utf8("付款金额"), utf8("fkje")).amount().width(120).endsRow(),
    };
    grid_ = new ui::EntryGrid(&pays_, std::move(cols), this);
    grid_->setObjectName(utf8("paymentGrid"));
    // The grid has to be the parent: the delegate's event filter posts Up and Down to parent()
    // after closing the picker, and without it those keys would not change the row.
    auto* dates = new DateCellDelegate(grid_);
    // A row without a date starts inside the period, never on a today outside it.
    dates->blankDate = [this] { return period_ ? period_->startDay(QDate::currentDate()) : QDate::currentDate(); };
    grid_->setItemDelegateForColumn(cDate, dates);
    grid_->setMinimumSize(760, 320);
    grid_->setAppendAllowed(true);
    grid_->setFilter([](const Table&, int) { return false; });
    grid_->setEnabled(false);
    lay->addWidget(grid_, 1);

    grid_->onArrive = [this](int row, int col) { arrive(row, col); };
    grid_->onLeave = [this](int fr, int fc, int tr, int tc) { leave(fr, fc, tr, tc); };
    // The amount is judged when the cell is left, as one entry: a refusal says why once and
    // the row keeps the amount it had.
    grid_->onCheck = [](int, int col, const QString& text) {
        QString error;
        if (col == cAmount && !parseAmount(text, &error)) return error;
        return QString();
    };
    // A new row needs its nf and yf at once, since periodRows lets through only rows that carry
    // them. A row whose amount is still zero at the end is purged by finish.
    grid_->onAppend = [this](int row, int) {
        pays_.setNumber(row, fld::fkje, Decimal(0, 2), nullptr);
        stamp(row);
    };

    auto* foot = new QHBoxLayout;
    display_ = new ui::DisplayModeBox(grid_, 0, this);
    foot->addWidget(display_);
    foot->addStretch(1);
    const auto button = [&](const char* text, const char* name, const char* tip) {
        auto* b = new QPushButton(utf8(text), this);
        b->setObjectName(utf8(name));
        if (*tip) b->setToolTip(utf8(tip));
        b->setFocusPolicy(Qt::ClickFocus);
        foot->addWidget(b);
        return b;
    };
    insert_ = button("插入", "insertButton", "");
    delete_ = button("删除", "deleteButton", "只做删除标记，退出时一并彻底删除！");
    restore_ = button("恢复", "restoreButton", "恢复当前记录删除标记");
    end_ = button("结束", "endButton", "");
    lay->addLayout(foot);
    hint_ = new ui::HintLine(QString(), this);
    hint_->setObjectName(utf8("hintLine"));
    lay->addWidget(hint_);

    hint_->setHint(boxes_->yearBox(), utf8("输入支付货款的年份"));
    hint_->setHint(boxes_->monthBox(), utf8("输入支付货款的月份"));
    hint_->setColumnHint(grid_, cDate, [](int) { return utf8("输入支付货款的时间"); });
    hint_->setColumnHint(grid_, cSupplier, [](int) { return utf8("输入支付货款的供应商编号  双击调用供应商编号"); });
    hint_->setColumnHint(grid_, cMethod, [](int) {
        return utf8(" 1 现金  2 转帐支票  3 电汇 4 现金支票  5 银行承兑汇票   6 商业承兑汇票 7 银行保理  8 其他");
    });
    hint_->setColumnHint(grid_, cAmount, [](int) { return utf8("输入支付货款的金额"); });

    // 结束 stays enabled, so finish has to cope with no period chosen.
    for (QPushButton* b : {insert_, delete_, restore_}) b->setEnabled(false);
    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, &PaymentEntryScreen::acceptPeriod);
    // Esc leaves only while the period is being chosen, and without the purge.
    connect(boxes_, &ui::YearMonthBoxes::escapePressed, this, [this] {
        if (!period_) closeScreen();
    });
    connect(insert_, &QPushButton::clicked, this, &PaymentEntryScreen::insertRow);
    connect(delete_, &QPushButton::clicked, this, &PaymentEntryScreen::deleteRow);
    connect(restore_, &QPushButton::clicked, this, &PaymentEntryScreen::restoreRow);
    connect(end_, &QPushButton::clicked, this, &PaymentEntryScreen::finish);
    // activated comes only from the user's own choice, so the showMode calls in insertRow and
    // deleteRow do not move the cursor through this.
    connect(display_, &QComboBox::activated, this, [this] { grid_->goFirst(); });
    setFocusProxy(boxes_->yearBox());
}

QString PaymentEntryScreen::supplierField(int row, const QString& field) const {
    if (!lookupOn_) return {};
    const int hit = findSupplier(hysbmku_, pays_.text(row, fld::hysbh));
    return hit < 0 ? QString() : hysbmku_.trimmed(hit, field);
}

void PaymentEntryScreen::acceptPeriod(const Period& p) {
    // The boxes stay open: another period is chosen in place, the rows of the last one kept.
    if (period_ && period_->year == p.year && period_->month == p.month) return;
    // The edit is committed while period_ and the filter are still the old ones; a refusal leaves
    // the old period in force.
    if (period_ && !grid_->commitOpenEdit()) return;
    period_ = p;
    grid_->setFilter(periodRows(pays_, p));
    if (grid_->shownCount() == 0) {
        // A period without payments starts with one row to fill.
        const int row = grid_->tableModel()->appendRow();
        pays_.setNumber(row, fld::fkje, Decimal(0, 2), nullptr);
        // The stamp must precede the refresh, as the row passes the filter only with nf and yf
        // set; shownRows().front() below counts on at least one row.
        stamp(row);
        grid_->refresh();
    }
    persist();
    grid_->setEnabled(true);
    for (QPushButton* b : {insert_, delete_, restore_}) b->setEnabled(true);
    grid_->setCurrentIndex({});
    grid_->sendCursor(grid_->shownRows().front(), cDate);
}

// Files the row under the chosen period whatever its payment date says: a February date the clerk
// confirmed while entering January stays in January's list. Does nothing before a period is chosen
// or for a row outside the table.
void PaymentEntryScreen::stamp(int row) {
    if (!period_ || row < 0 || row >= pays_.rowCount()) return;
    stampPeriod(pays_, row, *period_, nullptr);
    grid_->rowChanged(row);
}

// More than a test: a miss shows the message and sends the cursor back to the supplier cell, so
// callers just stop on false. An empty number is a miss too.
bool PaymentEntryScreen::supplierKnown(int row) {
    const QString number = pays_.text(row, fld::hysbh);
    if (findSupplier(hysbmku_, number) >= 0) return true;
    ui::say(missingSupplierMessage(number));
    grid_->sendCursor(row, cSupplier);
    return false;
}

void PaymentEntryScreen::arrive(int row, int col) {
    if (!period_ || row < 0) return;
    if (col == cDate) {
        dateBefore_ = {row, pays_.date(row, fld::rq)};
    } else if (col == cName || col == cShortCode) {
        // The name columns only show: a known supplier sends the cursor on to the method.
        if (supplierKnown(row)) grid_->sendCursor(row, cMethod);
    } else if (col == cAmount) {
        // The method is judged on arrival at the amount: a typed 3 becomes 电汇 in the table. Coming
        // here again changes nothing, as a stored word matches itself.
        const auto method = normaliseMethod(pays_.text(row, fld::fkfs));
        if (!method) {
            ui::say(methodErrorMessage());
            grid_->sendCursor(row, cMethod);
            return;
        }
        pays_.setText(row, fld::fkfs, *method, nullptr);
        grid_->rowChanged(row);
        persist();
    }
}

void PaymentEntryScreen::leave(int fromRow, int fromCol, int toRow, int toCol) {
    if (!period_ || fromRow < 0 || fromRow >= pays_.rowCount()) return;
    // Covers a move on to the method or amount of the same row. The name columns are left to
    // arrive, or an unknown supplier would be reported twice.
    if (fromCol == cSupplier && toRow == fromRow && toCol > cSupplier && toCol != cName && toCol != cShortCode) {
        // Tab passes the name columns by; the supplier is checked as moving into them would.
        if (!supplierKnown(fromRow)) return;
    }
    if (fromCol == cDate) {
        persist();
        checkDate(fromRow);
        return;
    }
    if (fromCol == cMethod) {
        // Updates the hysjm stored in the row; the 简码 column shows the value looked up in hysbmku,
        // not this one.
        copyShortCode(pays_, fromRow, hysbmku_, nullptr);
        stamp(fromRow);
    } else if (fromCol == cAmount) {
        stamp(fromRow);
    }
    persist();
}

// A date put outside the period is kept only when the clerk says so: No gives the row its
// date back and the cursor returns to the date.
void PaymentEntryScreen::checkDate(int row) {
    const QDate d = pays_.date(row, fld::rq);
    const QDate before = dateBefore_.first == row ? dateBefore_.second : QDate();
    dateBefore_ = {-1, QDate()};
    // A date equal to the one found on arrival is not questioned, so a date once confirmed does
    // not raise the question each time the cursor passes. A blank date passes too.
    if (!period_ || !d.isValid() || d == before || period_->holds(d)) return;
    const QString question = utf8("付款日期 ") + dateText(d) + utf8(" 不在 ") + period_->yearText() + utf8("年") +
                             period_->monthText() + utf8("月内，确定用这个日期吗？");
    if (ui::say(question, BoxKind::YesNoDefaultNo) == Answer::Yes) return;
    if (before.isValid())
        pays_.setDate(row, fld::rq, before, nullptr);
    else
        pays_.setBlank(row, pays_.fieldIndex(fld::rq));
    grid_->rowChanged(row);
    persist();
    grid_->sendCursor(row, cDate);
}

void PaymentEntryScreen::insertRow() {
    if (!period_) return;
    const int row = grid_->appendRow(-1);
    grid_->setDisplayMode(ui::DisplayMode::Kept);
    display_->showMode(ui::DisplayMode::Kept);
    grid_->setCurrent(row, cDate);
    grid_->setFocus(Qt::OtherFocusReason);
    persist();
}

// The row stays in the table, marked, until finish purges it; restoreRow can take the mark off
// before that.
void PaymentEntryScreen::deleteRow() {
    if (!period_) return;
    // OK shows the kept rows from the first, and the drop-down says so; Cancel leaves the
    // cursor on the row it was on.
    if (grid_->deleteCurrent(utf8("确定吗！")) == Answer::Ok) {
        display_->showMode(ui::DisplayMode::Kept);
        grid_->goFirst();
    }
    grid_->viewport()->update();
    persist();
}

void PaymentEntryScreen::restoreRow() {
    if (!period_) return;
    grid_->restoreCurrent();
    persist();
}

// Edits are kept on disk as the cursor moves on, as if written straight to the file.
void PaymentEntryScreen::persist() {
    // After closeTables pays_ is an empty table, so a late call must not save it. Skipping an
    // unmodified table keeps plain cursor moves from writing the file.
    if (!tablesOpen_ || !pays_.isModified()) return;
    QString error;
    if (!pays_.save(&error)) ui::say(error);
}

void PaymentEntryScreen::pickSupplier(int row) {
    if (!period_ || row < 0) return;
    master::CallerLine c;
    c.over = this;
    c.lines = &pays_;
    c.row = row;
    c.setLookup = [this](bool on) {
        lookupOn_ = on;
        grid_->viewport()->update();
    };
    c.goToRow = [this](int r) { grid_->setCurrent(r, cSupplier); };
    c.lineChanged = [this](int r) { grid_->rowChanged(r); };
    auto* p = new master::SupplierPickList(master::SupplierPickList::Payment, hysbmku_, c);
    p->setAttribute(Qt::WA_DeleteOnClose);
    // Picking a supplier and ending the list share these steps: the row is redrawn, the cursor
    // returns to the supplier cell and any change is saved.
    const auto back = [this, row] {
        activateWindow();
        grid_->rowChanged(row);
        grid_->sendCursor(row, cSupplier, true);
        persist();
    };
    connect(p, &ui::PickList::picked, this, back);
    connect(p, &ui::PickList::ended, this, back);
    p->open();
}

void PaymentEntryScreen::finish() {
    // An amount still open in its cell is judged first; a refused one keeps the screen open.
    if (period_ && !grid_->commitOpenEdit()) return;
    grid_->refresh();
    QString error;
    const int before = pays_.rowCount();
    if (purgePayments(pays_, &error) < 0 || !pays_.save(&error)) {
        // The purge may have taken rows out in memory although the save failed, so the grid is
        // told before the message appears.
        grid_->tableModel()->tableChanged();
        ui::say(error);
        return;
    }
    // What the period shown kept, and what went from every period (before a period was chosen,
    // the whole table's rows).
    int kept = period_ ? 0 : pays_.rowCount();
    // Marked rows are already gone from the table here, so this counts only what stays: with 40
    // rows before, 37 after and 12 in the period, the message gets 12 and 3.
    if (period_)
        for (int r = 0; r < pays_.rowCount(); ++r) kept += filedUnder(pays_, r, *period_);
    ui::sayCounts(period_ ? QStringLiteral("%1年%2月支付货款").arg(period_->year).arg(period_->month)
                          : QStringLiteral("支付货款"),
                  kept, before - pays_.rowCount());
    closeScreen();
}

void PaymentEntryScreen::closeTables() {
    if (!tablesOpen_) return;
    // Cleared first, so a persist call made while the tables are taken down does nothing and a
    // second closeTables returns at once.
    tablesOpen_ = false;
    lookupOn_ = false;
    if (grid_) grid_->clearFilter();
    // Releases the sole use of the payment table.
    pays_ = Table(pays_.fieldDefs());
    // The grid still points at pays_, which now has the same fields but none of the old rows, so
    // it must be told.
    if (grid_) grid_->tableModel()->tableChanged();
    hysbmku_ = Table(hysbmku_.fieldDefs());
}

namespace {
// Registered while static objects are set up; the session's directory is read only when the lambda
// runs, not at that early moment.
const shell::BarRegistration entryBar{"payments.entry",
                                      [] { return PaymentEntryScreen::make(shell::session().appDir); }};
} // namespace

} // namespace tess::payments
