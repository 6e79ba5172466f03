// SPDX-License-Identifier: GPL-3.0-or-later
#include "prices/screens/pricescreens.h"
#include "store/fields.h"

#include "master/screens/picklists.h"
#include "master/screens/quickadd.h"
#include "ops/operation.h"
#include "prices/budget.h"
#include "prices/differences.h"
#include "queries/layouts.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "shell/screenparts.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/formkit.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include "ui/gridsearch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::prices {

namespace {

// Provides two screens: an editing grid for budget unit prices and a query grid for a month's
// price differences. The first opens and seeds its tables before it is built, saves after each
// written cell, and on ending purges zero prices, saves and closes. The second keeps the result
// table open, lets the registered operation fill it when a period is entered, and empties it again
// on closing. In both, the grid works on tables held as members of the screen, so the order in
// which grid and tables go away matters.
const QString kCodeField = fld::材料编号;

} // namespace

// --- budget unit prices

BudgetPriceScreen* BudgetPriceScreen::make() {
    const AppDir& dir = shell::session().appDir;
    QString e;
    auto ysdj = Table::open(catalogue::pathOf(dir, u"ysdj"), OpenMode::Exclusive, &e);
    // Tried only when ysdj opened, so the one test of kmdmku below covers both tables and e still
    // holds the first failure.
    auto kmdmku = ysdj ? Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Shared, &e) : std::nullopt;
    if (!kmdmku) {
        ui::say(e);
        return nullptr;
    }
    // False also means that the table already had rows, which is the usual case and leaves e
    // empty; only a message in e marks a failure.
    if (!seedBudgetPrices(*ysdj, *kmdmku, &e) && !e.isEmpty()) {
        ui::say(e);
        return nullptr;
    }
    return new BudgetPriceScreen(std::move(*ysdj), std::move(*kmdmku));
}

BudgetPriceScreen::BudgetPriceScreen(Table ysdj, Table kmdmku)
    : ui::Screen(QStringLiteral("材料编号")), ysdj_(std::move(ysdj)), kmdmku_(std::move(kmdmku)) {
    setObjectName(QStringLiteral("budgetPriceScreen"));
    // Refers to the member, because the parameter of that name has already been moved from.
    const Table& k = *kmdmku_;
    // The order of these columns must agree with kCode, kName, kSpec, kJm and kPrice, which the
    // handlers below use as column positions.
    std::vector<ui::Column> cols{ui::Column(kCodeField, kCodeField).digits(7)};
    for (auto& c : ui::Column::materialLookups(
             k, kCodeField, {QStringLiteral("材料名称"), QStringLiteral("规格型号"), QStringLiteral("单位")}))
        cols.push_back(std::move(c));
    cols.push_back(ui::Column::lookup(QStringLiteral("简码"), k, kCodeField, fld::JM, kCodeField).skipped());
    cols.push_back(ui::Column(QStringLiteral("预算单价"), fld::dj));
    grid_ = new ui::EntryGrid(&*ysdj_, std::move(cols), this);
    grid_->setObjectName(QStringLiteral("priceGrid"));
    grid_->setAppendAllowed(true);
    // Each edit reaches the file as its cell is left: a crash loses at most the open cell.
    grid_->onWritten = [this](int, QString* error) { return ysdj_->save(error); };
    grid_->setColumnWidth(kName, 200);
    grid_->setColumnWidth(kSpec, 140);

    grid_->onLeave = [this](int fromRow, int fromCol, int toRow, int toCol) {
        // Moving on to the right of the code passes the name: the material is looked up.
        if (fromCol == kCode && toRow == fromRow && toCol > kCode && !checkCode(fromRow)) return;
    };
    // The columns between code and price are looked up, not typed, so the cursor does not rest
    // there. Arriving at the name checks the code first and goes on to the price only if it
    // passes; the later columns pass the cursor on without a check.
    grid_->onArrive = [this](int row, int col) {
        if (col == kName) {
            if (checkCode(row)) grid_->sendCursor(row, kPrice);
        } else if (col > kName && col < kPrice) {
            grid_->sendCursor(row, kPrice);
        }
    };
    grid_->onKey = [this](int row, int col, QKeyEvent* k) {
        // Because & binds tighter than ||, this reads: not the price column, or not an onward key,
        // or Shift held. In those cases false leaves the key to the grid.
        if (col != kPrice || !shell::isOnwardKey(k) || k->modifiers() & Qt::ShiftModifier) return false;
        shell::downInColumn(grid_, row, kPrice);
        return true;
    };

    display_ = new ui::DisplayModeBox(grid_, ui::DisplayModeBox::HeadingItem, this);
    // Qt emits activated only for a choice made by the user, so the showMode calls in the button
    // handlers below do not come through here and move the cursor.
    connect(display_, &QComboBox::activated, this, [this](int i) {
        if (i == 0) return; // "显示方式" changes nothing
        grid_->goFirst();
        grid_->setFocus(Qt::OtherFocusReason);
    });
    const auto buttons = ui::EditButtons::make(this, QStringLiteral("只做删除标记，退出时一并彻底删除！"));
    auto *insert = buttons.insert, *del = buttons.remove, *restore = buttons.restore, *end = buttons.end;

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->addWidget(ui::makeHeading(this, QStringLiteral("输入修改材料预算单价")));
    lay->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    buttons.addTo(row);
    row->addSpacing(20);
    row->addWidget(display_);
    row->addSpacing(20);
    row->addWidget(new ui::GridSearch(grid_, {kCode, kJm, kName}, this));
    row->addStretch();
    lay->addLayout(row);
    resize(860, 540);

    connect(insert, &QPushButton::clicked, this, [this] {
        // The grid and its mode box are set one by one, so both calls are needed to keep them in
        // agreement.
        grid_->setDisplayMode(ui::DisplayMode::Kept);
        display_->showMode(ui::DisplayMode::Kept);
        const int r = grid_->appendRow(-1);
        grid_->setCurrent(r, kCode);
        grid_->setFocus(Qt::OtherFocusReason);
    });
    connect(del, &QPushButton::clicked, this, [this] {
        if (grid_->currentRow() < 0) return;
        // The grey style is set before the deletion is asked for, and goes back to plain if the
        // answer is not Ok. Deleting only marks the row; end() removes it for good.
        grid_->setRowStyle(ui::RowStyle::DeletedGrey);
        if (grid_->deleteCurrent() == Answer::Ok)
            display_->showMode(ui::DisplayMode::Kept);
        else
            grid_->setRowStyle(ui::RowStyle::Plain);
        grid_->viewport()->update();
    });
    connect(restore, &QPushButton::clicked, this, [this] {
        grid_->restoreCurrent();
        grid_->viewport()->update();
        grid_->setFocus(Qt::OtherFocusReason);
    });
    connect(end, &QPushButton::clicked, this, &BudgetPriceScreen::end);

    grid_->setRowStyle(ui::RowStyle::Plain);
    grid_->goFirst();
    setFocusProxy(grid_);
}

// Qt deletes child widgets in the base class destructor, after the members are gone. Deleting the
// grid here keeps it from outliving the table it points to; after closeTables the pointer is null
// and the delete does nothing.
BudgetPriceScreen::~BudgetPriceScreen() {
    delete grid_;
    grid_ = nullptr;
}

bool BudgetPriceScreen::checkCode(int row) {
    // While the screen closes, or for a row that no longer exists, the answer is false, so
    // onArrive does not move the cursor on.
    if (isClosing() || row < 0 || row >= ysdj_->rowCount()) return false;
    return shell::checkLineCode(*ysdj_, row, *kmdmku_, grid_, kCode, [this, row] { openQuickAdd(row); });
}

void BudgetPriceScreen::openQuickAdd(int row) {
    master::CallerLine line;
    line.over = this;
    line.lines = &*ysdj_;
    line.row = row;
    line.goToRow = [this](int r) { grid_->sendCursor(r, kCode, true); };
    auto* q = new master::MaterialQuickAdd(master::MaterialQuickAdd::BudgetPrice, *kmdmku_, line);
    // Runs once the quick-add window is closed: the row is redrawn with what was written to it,
    // and the cursor returns to its code cell.
    q->onClosed = [this, row] {
        grid_->rowChanged(row);
        grid_->sendCursor(row, kCode, true);
    };
    q->open();
}

void BudgetPriceScreen::end() {
    if (isClosing()) return;
    // An edit still open in a cell is written first; a refused one keeps the screen open.
    if (!grid_->commitOpenEdit()) return;
    grid_->refresh();
    QString e;
    // Taken before the purge so that the message can tell how many rows went: 120 before and 115
    // after reports 5, including rows marked with the delete button.
    const int before = ysdj_->rowCount();
    // Only rows the grid shows are tested for price 0, so a zero row hidden by the display mode
    // stays. If the purge fails, the save is skipped and the screen stays open.
    if (!purgeBudgetPrices(*ysdj_, grid_->shownRows(), &e) || !ysdj_->save(&e)) {
        grid_->refresh();
        ui::say(e);
        return;
    }
    ui::sayCounts(QStringLiteral("预算单价"), ysdj_->rowCount(), before - ysdj_->rowCount());
    closeScreen();
}

void BudgetPriceScreen::closeTables() {
    // The grid goes before the tables are reset, since it holds a pointer into ysdj_.
    delete grid_;
    grid_ = nullptr;
    ysdj_.reset();
    kmdmku_.reset();
}

// --- price difference statistics

PriceDifferenceScreen::PriceDifferenceScreen(QWidget* parent)
    : ui::QueryScreen(QStringLiteral("材料差价统计"), parent) {
    setObjectName(QStringLiteral("priceDifferenceScreen"));
    setTitle(QStringLiteral("实际与投标预算材料差价"));
    clyscj_ = shell::openOrBlank(u"clyscj", OpenMode::Exclusive);
    // Clears whatever an earlier run left in the file, so the screen opens without figures until a
    // period is entered.
    shell::emptyAndSave(clyscj_);
    ysdj_ = shell::openOrBlank(u"ysdj", OpenMode::ReadOnly);
    kmdmku_ = shell::openOrBlank(u"kmdmku", OpenMode::ReadOnly);

    auto* note = new QLabel(
        QStringLiteral("金额为负数：预算材料费比实际材料费大，节省资金；为正：实际材料费超出预算材料费。"), this);
    note->setObjectName(QStringLiteral("noteLabel"));
    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    addToTopRow(note);

    auto look = [this](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), kmdmku_, kCodeField, QString::fromUtf8(field),
                                  kCodeField);
    };
    // Zeros show as blanks, so the total row, whose quantities and amounts are stored as 0, shows
    // only its two differences.
    auto figure = [](const char* heading, const char* field) {
        return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field)).blankZeros();
    };
    ui::TableGrid* g =
        setGrid(&clyscj_,
                {ui::Column(kCodeField, kCodeField), look("材料名称", "材料名称").narrowable(10),
                 look("规格型号", "规格").narrowable(10), look("单位", "单位").narrowable(5),
                 figure("本月收入数量", "bysrsl"), figure("本月收入金额", "bysrje"), figure("本月材料差价", "byclcj"),
                 figure("累计收入数量", "ljsrsl"), figure("累计收入金额", "ljsrje"), figure("累计材料差价", "ljclcj")});
    // Enter and Tab in the last column go one row down.
    master::endRowsAt(g, 9);
    // All ten columns in sight, the cumulative difference included, without scrolling: the
    // texts give up room to the figures.
    resize(1240, 620);
    // The month is read here, not made the working month.
    boxes->setMonthStored(false);

    // The computation runs after the leave, never inside the focus change.
    connect(boxes, &ui::YearMonthBoxes::periodAccepted, this,
            [this] { QTimer::singleShot(0, this, [this] { compute(); }); });
    // A month outside 1 to 12 is used as typed: it finds no file and says so.
    ui::onLeave(boxes->monthBox(), [this, boxes] {
        // Only a period the boxes do not accept is handled here; an accepted one arrives through
        // periodAccepted, and the computation would otherwise run twice.
        if (!boxes->period() && Period::yearValue(boxes->yearText()) >= 2000)
            QTimer::singleShot(0, this, [this] { compute(); });
    });
    connect(boxes, &ui::YearMonthBoxes::escapePressed, this, &Screen::closeScreen);
    connect(this, &QueryScreen::exportRequested, this, &PriceDifferenceScreen::exportShown);
}

void PriceDifferenceScreen::compute() {
    if (isClosing()) return;
    ui::YearMonthBoxes* boxes = periodBoxes();
    ops::Job j;
    j.dir = shell::session().appDir;
    j.messages = &ui::messages();
    j.yearText = boxes->yearText();
    j.monthText = boxes->monthText();
    // This shared_ptr has an empty owner: it points to the member but never deletes it. That holds
    // because the job is local and ends before the screen does.
    j.tables[QStringLiteral("ysdj")] = std::shared_ptr<const Table>(std::shared_ptr<void>(), &ysdj_);
    j.into = &clyscj_; // the step fills the table this screen holds
    const bool done = ops::runStep(*ops::find(QStringLiteral("prices.differences")), QStringLiteral("period"), j).done;
    // Refreshed whatever the outcome, because a month without a balance file also empties the
    // table.
    grid()->refresh();
    grid()->goFirst();
    // Success puts the focus on the figures; otherwise it returns to the year box so that the
    // period can be typed again.
    ui::sendFocus(done ? static_cast<QWidget*>(grid()) : boxes->yearBox());
}

void PriceDifferenceScreen::exportShown() {
    QString e;
    auto layout =
        queries::bindLayout(queries::Layout::PriceDifferences, clyscj_, {{QStringLiteral("kmdmku"), &kmdmku_}}, &e);
    if (!layout) {
        ui::say(e, BoxKind::PlainOk);
        return;
    }
    // Exports the rows the grid shows at this moment, not the whole table.
    queries::runExport(*layout, clyscj_, grid()->shownRows(), this);
}

void PriceDifferenceScreen::closeTables() {
    shell::emptyAndSave(clyscj_);
    // Assigning a blank table with the same fields lets go of the file while the grid's pointer to
    // clyscj_ stays valid; the model is then told that its contents changed.
    clyscj_ = Table(clyscj_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

namespace {
// Constants at namespace scope register both screens during program start. The budget maker can
// return null, after make() has shown its message.
const shell::BarRegistration budgetBar{"prices.budget", [] { return BudgetPriceScreen::make(); }};
const shell::BarRegistration differencesBar{"prices.differences", [] { return new PriceDifferenceScreen; }};
} // namespace

} // namespace tess::prices
