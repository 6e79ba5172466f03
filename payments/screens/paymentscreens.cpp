// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/screens/paymentscreens.h"
#include "store/fields.h"

#include "master/screens/picklists.h"
#include "ops/operation.h"
#include "payments/arrears.h"
#include "payments/filters.h"
#include "payments/screens/datecell.h"
#include "queries/layouts.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "store/catalogue.h"
#include "store/commit.h"
#include "store/utf8.h"
#include "shell/session.h"
#include "ui/formkit.h"
#include "ui/readtable.h"
#include "ui/sessionhooks.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::payments {

namespace {
// Builds three query screens on supplier accounts: goods payable, payments made, and the arrears
// between the two. The first two load their tables once, point a grid at the main one and narrow
// it through the filter bar. The arrears screen holds two scratch tables and has a registered step
// fill them when the month box is left. The grids work on the screens' own table members, so
// closeTables lifts the filter, empties those members in place and then tells the model.
QLabel* label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(utf8(name));
    return l;
}

// A scratch table held for sole use while the screen is open.
Table scratchTable(const AppDir& dir, const char16_t* name) {
    const QString path = catalogue::pathOf(dir, QStringView(name));
    QString error;
    // A scratch file already on disk is opened as it is; only a missing one is created. The name
    // has to be one the catalogue knows, since the field list is taken straight from find.
    if (QFileInfo::exists(path) || Table::create(path, catalogue::find(QStringView(name))->fields, &error)) {
        if (auto t = Table::open(path, OpenMode::Exclusive, &error)) return std::move(*t);
    }
    ui::say(error);
    return catalogue::blank(name);
}

void emptyScratch(Table& t) {
    QString error;
    if (t.zap(&error) && !t.path().isEmpty()) t.save(&error);
}

// The year and month boxes of a "…时间" filter mode; leaving the month box sets the filter.
void addPeriodMode(ui::FilterBar* bar, const char* entry, const char* yearName, const char* monthName) {
    auto* year = ui::digitBox(bar, yearName, 4, 5);
    auto* month = ui::digitBox(bar, monthName, 2, 3);
    auto* monthLabel = label(utf8("月份"), "filterMonthLabel", bar);
    ui::enterMovesOn(year);
    ui::enterMovesOn(month);
    ui::onLeave(year, [month] { ui::sendFocus(month); });
    // The cursor can't stay in the month box while the year is short. Spaces are cut first, so
    // "202 " counts as three characters and sends it back.
    ui::onEnter(month, [year] {
        if (year->text().trimmed().size() < 4) ui::sendFocus(year);
    });
    // Read before addMode runs, so it is the number the new mode is about to get: 4 after the four
    // text modes of the payable query, 2 after the two of the payment query.
    const int index = bar->modeCount();
    ui::onLeave(month, [bar, year, month, index] {
        // The month box may be left while another mode is selected; the period must not replace
        // that mode's filter then.
        if (bar->mode() != index) return;
        // When byPeriod makes no filter from the typed text, the rows shown stay as they were.
        if (auto f = byPeriod(Period::typed(year->text(), month->text()))) bar->applyFilter(*f);
    });
    bar->addMode(utf8(entry), utf8("年份"), {year, monthLabel, month}, year);
}

// Right-aligns a computed figure (the model aligns only stored numeric fields).
class RightAligned : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Set after the base call, which fills the option from the model and would otherwise
        // overwrite the alignment.
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
};

ui::Column money(const char* heading, const char* field) { return ui::Column(utf8(heading), utf8(field)).amount(); }

ui::Column dateColumn(const char* heading) {
    return ui::Column::computed(utf8(heading), [](const Table& t, int row) { return dateText(t.date(row, fld::rq)); });
}

// Exports the rows the grid shows at this moment, so a filter in force narrows the export too. The
// row numbers come from the grid and are applied to main, so main has to be the table that grid
// displays.
void exportWith(queries::Layout id, const Table& main, std::map<QString, const Table*> related, ui::TableGrid* grid,
                QWidget* over) {
    QString error;
    auto layout = queries::bindLayout(id, main, related, &error);
    if (!layout) {
        ui::say(error, BoxKind::PlainOk);
        return;
    }
    queries::runExport(*layout, main, grid->shownRows(), over);
}

} // namespace

// ---------------------------------------------------------------- payable query

PayableQueryScreen::PayableQueryScreen(const AppDir& dir, QWidget* parent)
    : ui::QueryScreen(utf8("应付材料款查询"), parent), dir_(dir) {
    setObjectName(utf8("payableQuery"));
    setTitle(utf8("购进材料款查询"));
    hfjs_ = ui::readTable(dir_, u"hfjs", ui::Unreadable::SayUnlessMissing);
    hysbmku_ = ui::readTable(dir_, u"hysbmku", ui::Unreadable::SayUnlessMissing);
    kmdmku_ = ui::readTable(dir_, u"kmdmku", ui::Unreadable::SayUnlessMissing);
    // Used both as the heading of the clbh column and as the key field of kmdmku: the three
    // lookups below match clbh of a row with this field.
    const QString code = utf8("材料编号");
    ui::TableGrid* g = setGrid(
        &hfjs_,
        {dateColumn("日期"), ui::Column(utf8("供应商编号"), utf8("hysbh")),
         ui::Column::lookup(utf8("供应商名称"), hysbmku_, utf8("hysbh"), utf8("hysmc"), utf8("hysbh")).narrowable(8),
         ui::Column(utf8("摘要"), utf8("zy")).narrowable(8), ui::Column(utf8("料单位编号"), utf8("ldbh")),
         ui::Column(code, utf8("clbh")),
         ui::Column::lookup(utf8("材料名称"), kmdmku_, code, utf8("材料名称"), utf8("clbh")).narrowable(8),
         ui::Column::lookup(utf8("规格型号"), kmdmku_, code, utf8("规格"), utf8("clbh")).narrowable(8),
         ui::Column::lookup(utf8("单位"), kmdmku_, code, utf8("单位"), utf8("clbh")).narrowable(5),
         ui::Column(utf8("单价"), utf8("dj")), ui::Column(utf8("数量"), utf8("sl")), money("金额", "je")});
    // Column 11 is the amount, the last of twelve counted from 0; a column added or removed above
    // shifts this number.
    master::endRowsAt(g, 11);
    // Wide enough that the price, quantity and amount are in sight, whole, without scrolling:
    // the texts give up room to them.
    resize(1240, 620);

    // The order of the calls below numbers the modes: 0 and 1 restrict by supplier, 2 and 3 by
    // material, 4 by period. The test in afterFilter depends on it.
    ui::FilterBar* bar = filterBar();
    bar->addTextMode(utf8("供应商简码"), utf8("供应商简码"), utf8("supplierJmBox"), bySupplierShortCode,
                     {.maxLength = 10});
    bar->addTextMode(utf8("供应商编号"), utf8("供应商编号"), utf8("supplierBox"), bySupplierNumber,
                     {.maxLength = 3, .digitsOnly = true});
    bar->addTextMode(utf8("材料简码"), utf8("材料简码"), utf8("materialJmBox"), byMaterialShortCode, {.maxLength = 10});
    bar->addTextMode(utf8("材料编号"), utf8("材料编号"), utf8("materialBox"), byMaterialCode,
                     {.maxLength = 7, .digitsOnly = true});
    addPeriodMode(bar, "供货时间", "filterYearBox", "filterMonthBox");
    // After a supplier restriction the cursor goes back to the mode selector, else to the grid.
    bar->afterFilter = [this, bar](int mode) {
        ui::sendFocus(mode <= 1 ? static_cast<QWidget*>(bar->modeBox()) : grid());
    };
    connect(this, &QueryScreen::exportRequested, this, &PayableQueryScreen::exportShown);
    g->goFirst();
}

void PayableQueryScreen::exportShown() {
    exportWith(queries::Layout::Payables, hfjs_, {{utf8("hysbmku"), &hysbmku_}, {utf8("kmdmku"), &kmdmku_}}, grid(),
               this);
}

// The filter goes first so that it is not run against the emptied tables. Each member is then
// replaced by a table with the same fields and no rows: the grid's pointer stays good and its
// columns still find their fields. The model is told last, once the new state is complete.
void PayableQueryScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    for (Table* t : {&hfjs_, &hysbmku_, &kmdmku_}) *t = Table(t->fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

// ---------------------------------------------------------------- payment query

PaymentQueryScreen::PaymentQueryScreen(const AppDir& dir, QWidget* parent)
    : ui::QueryScreen(utf8("材料款支付情况查询"), parent), dir_(dir) {
    setObjectName(utf8("paymentQuery"));
    setTitle(utf8("材料款支付情况查询"));
    hysfkku_ = ui::readTable(dir_, u"hysfkku", ui::Unreadable::SayUnlessMissing);
    hysbmku_ = ui::readTable(dir_, u"hysbmku", ui::Unreadable::SayUnlessMissing);
    ui::TableGrid* g = setGrid(
        &hysfkku_, {dateColumn("日期"), ui::Column(utf8("供应商编号"), utf8("hysbh")),
                    ui::Column::lookup(utf8("供应商名称"), hysbmku_, utf8("hysbh"), utf8("hysmc"), utf8("hysbh")),
                    ui::Column(utf8("支付方式"), utf8("fkfs")), money("付款金额", "fkje")});
    g->setColumnWidth(2, 220);
    ui::FilterBar* bar = filterBar();
    bar->addTextMode(utf8("简  码"), utf8("供应商简码"), utf8("supplierJmBox"), bySupplierShortCode);
    bar->addTextMode(utf8("供应商编号"), utf8("供应商编号"), utf8("supplierBox"), bySupplierNumber,
                     {.maxLength = 3, .digitsOnly = true});
    addPeriodMode(bar, "付款时间", "filterYearBox", "filterMonthBox");
    bar->afterFilter = [this, bar](int mode) {
        ui::sendFocus(mode <= 1 ? static_cast<QWidget*>(bar->modeBox()) : grid());
    };
    connect(this, &QueryScreen::exportRequested, this, &PaymentQueryScreen::exportShown);
    g->goFirst();
}

void PaymentQueryScreen::exportShown() {
    exportWith(queries::Layout::Payments, hysfkku_, {{utf8("hysbmku"), &hysbmku_}}, grid(), this);
}

void PaymentQueryScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    for (Table* t : {&hysfkku_, &hysbmku_}) *t = Table(t->fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

// ---------------------------------------------------------------- arrears

ArrearsScreen::ArrearsScreen(const AppDir& dir, QWidget* parent)
    : ui::QueryScreen(utf8("货款分析"), parent), dir_(dir) {
    setObjectName(utf8("arrearsScreen"));
    setTitle(utf8("材料款支付情况一缆表"));
    hkhz_ = scratchTable(dir_, u"hkhz");
    hkfkhz_ = scratchTable(dir_, u"hkfkhz");
    hysbmku_ = ui::readTable(dir_, u"hysbmku", ui::Unreadable::SayUnlessMissing);
    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    for (QLineEdit* b : {boxes->yearBox(), boxes->monthBox()})
        b->setValidator(new QRegularExpressionValidator(QRegularExpression(utf8("[0-9]*")), b));
    ui::TableGrid* g = setGrid(
        &hkhz_, {ui::Column(utf8("供应商编号"), utf8("hysbh")),
                 ui::Column::lookup(utf8("供应商名称"), hysbmku_, utf8("hysbh"), utf8("hysmc"), utf8("hysbh")),
                 money("累计供货金额", "je"), money("累计付款金额", "fkje"),
                 ui::Column::computed(utf8("欠付款金额"), [](const Table& t, int row) {
                     // Supplied less paid, worked out for display: 1200.50 supplied and 1000.00
                     // paid shows 200.50. Paying more than was supplied gives a negative figure.
                     return QString::fromStdString((t.number(row, fld::je) - t.number(row, fld::fkje)).toString(2));
                 })});
    master::endRowsAt(g, 4);
    g->setColumnWidth(1, 240);
    for (int c : {2, 3, 4}) g->setColumnWidth(c, 130);
    // The arrears is a figure like the two beside it: right-aligned, digits under digits.
    g->setItemDelegateForColumn(4, new RightAligned(g));
    // What the last run left is not this opening's result.
    g->setFilter([](const Table&, int) { return false; });

    ui::FilterBar* bar = filterBar();
    bar->addTextMode(utf8("供应商简码"), utf8("简    码"), utf8("supplierJmBox"), bySupplierShortCode);
    bar->addTextMode(utf8("供应商编号"), utf8("供应商编号"), utf8("supplierBox"), bySupplierNumber,
                     {.maxLength = 3, .digitsOnly = true});
    bar->setPrompt(utf8("简  码"));
    bar->afterFilter = [bar](int) { ui::sendFocus(bar->modeBox()); };
    // Any month counts here, 13 included (the whole year): the boxes' own range rule is not
    // this screen's, so the analysis follows the month box itself.
    ui::onLeave(boxes->monthBox(), [this, boxes] {
        // toUInt leaves this false for empty or non-numeric text. With year 2025, month 13 goes on
        // to the analysis while an empty month stops here.
        bool digits = false;
        boxes->monthText().trimmed().toUInt(&digits);
        if (Period::yearValue(boxes->yearText()) < 2000 || !digits) return;
        // Run from the event loop once the focus change is over, because compute moves the focus
        // itself. With this as context object, the call is dropped if the screen is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            compute();
            ui::sendFocus(grid());
        });
    });
    connect(this, &QueryScreen::exportRequested, this, &ArrearsScreen::exportShown);
}

void ArrearsScreen::compute() {
    // The queued call can arrive when the screen is already closing.
    if (isClosing()) return;
    ops::Job j;
    j.dir = dir_;
    j.messages = &ui::messages();
    j.yearText = periodBoxes()->yearText();
    j.monthText = periodBoxes()->monthText();
    // Read anew on every run, so settlements and payments stored since the last one are counted.
    for (const char16_t* name : {u"hfjs", u"hysfkku"})
        j.tables[QString::fromUtf16(name)] =
            std::make_shared<const Table>(ui::readTable(dir_, name, ui::Unreadable::SayUnlessMissing));
    // The step fills the tables this screen holds.
    j.into = &hkhz_;
    // hkfkhz_ is lent to the job by move and taken back after the step; until then the member must
    // not be used. The step has to leave held filled, as it is taken back from there.
    j.held = std::move(hkfkhz_);
    ops::runStep(*ops::find(QStringLiteral("payments.arrears")), QStringLiteral("period"), j);
    hkfkhz_ = std::move(*j.held);
    // Also lifts the constructor's filter that hides every row, and a supplier restriction left
    // from the previous run.
    grid()->clearFilter();
    grid()->refresh();
    grid()->goFirst();
    ui::sendFocus(grid());
}

void ArrearsScreen::exportShown() {
    exportWith(queries::Layout::Arrears, hkhz_, {{utf8("hysbmku"), &hysbmku_}}, grid(), this);
}

void ArrearsScreen::closeTables() {
    if (grid()) grid()->clearFilter();
    // Emptied while the members still stand for the opened scratch files; after the swap below the
    // files could no longer be reached through them.
    emptyScratch(hkhz_);
    emptyScratch(hkfkhz_);
    for (Table* t : {&hkhz_, &hkfkhz_, &hysbmku_}) *t = Table(t->fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

namespace {
// The function runs only when the screen is asked for, so the session's folder is read then and
// not at program start.
const shell::BarRegistration payableBar{"payments.payable",
                                        [] { return new PayableQueryScreen(shell::session().appDir); }};
const shell::BarRegistration queryBar{"payments.query", [] { return new PaymentQueryScreen(shell::session().appDir); }};
const shell::BarRegistration arrearsBar{"payments.arrears", [] { return new ArrearsScreen(shell::session().appDir); }};
} // namespace

} // namespace tess::payments
