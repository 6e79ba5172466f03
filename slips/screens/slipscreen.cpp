// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/screens/slipscreen.h"
#include "store/fields.h"

#include "master/screens/caller.h"
#include "master/screens/picklists.h"
#include "master/screens/quickadd.h"
#include "shell/menu.h"
#include "slips/slipbook.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/keys.h"
#include "ui/hintline.h"
#include "ui/messageboxes.h"
#include "ui/picklist.h"
#include "ui/yearmonthboxes.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::slips {

using ui::Column;

namespace {

// Enters and corrects the material slips of one month, either ordinary ones, whose amount follows
// from price and quantity, or adjustments, whose amount is typed. Accepting a month loads its
// lines into wzku_; a slip number then narrows the grid to that slip, and leaving the issuer box
// opens its lines. The grid's callbacks check cells as the cursor arrives and leaves, recompute
// amounts and copy the header boxes onto the lines. Changes are flushed to the entry log as they
// are made, and finishMonth() writes the month on "结束" or when another month is chosen between
// slips.
const QString kCaption = QStringLiteral("输入(修改)料单");
const QString kDeleteQuestion = QStringLiteral("确定要删除吗吗？");
const QString kAdjustmentHint = QStringLiteral("调整差价行：数量为0，金额按原值保留，不按单价×数量重算");

} // namespace

SlipScreen::SlipScreen(Mode mode) : SlipScreen(mode, shell::session().appDir) {}

SlipScreen::SlipScreen(Mode mode, const AppDir& dir)
    : ui::Screen(kCaption), mode_(mode), dir_(dir), log_(dir_, slipLogTable()) {
    setObjectName(mode == Mode::Ordinary ? QStringLiteral("slipScreen") : QStringLiteral("adjustmentScreen"));
    // The indexes follow the order of buildGrid(): summary 0, code 1, three looked-up columns 2 to
    // 4, price 5, team 6, direction 7. Without a quantity column the amount comes next, at 8, and
    // -1 marks the quantity as absent.
    if (mode_ == Mode::Adjustment) {
        cQty_ = -1;
        cAmount_ = 8;
    }
    date_ = QDate::currentDate();
    // The tables must be in place before build(), which takes box widths from the fields of wzku_
    // and hands the grid its address. When opening fails the screen is still built, and closes
    // itself once the event loop runs, not inside its own constructor.
    const bool ok = openTables();
    build();
    if (!ok) QTimer::singleShot(0, this, &SlipScreen::closeScreen);
}

// Every message is shown, and the tables are taken over whatever the result, since build() works
// on the members either way. tablesOpen_ later tells closeTables() whether there is anything to
// empty.
bool SlipScreen::openTables() {
    SlipTables t;
    QStringList errors;
    const bool ok = openSlipTables(dir_, t, &errors);
    for (const QString& e : errors) ui::say(e);
    wzku_ = std::move(t.wzku);
    kmdmku_ = std::move(t.kmdmku);
    sgdwku_ = std::move(t.sgdwku);
    hysbmku_ = std::move(t.hysbmku);
    tablesOpen_ = ok;
    return ok;
}

int SlipScreen::column(const QString& heading) const {
    for (int c = 0; c < grid_->columnCount(); ++c)
        if (grid_->column(c).heading == heading) return c;
    return -1;
}

// An empty result means either that lookups are switched off or that the code is not in the
// material table. Windows opened over the screen can flip the switch through callerFor(), and
// closeTables() turns it off for good.
QString SlipScreen::materialField(int row, const QString& field) const {
    if (!lookupOn_) return {};
    const int hit = kmdmku_.findFirst(kmdmku_.fieldIndex(fld::材料编号), wzku_.trimmed(row, fld::材料编号));
    return hit < 0 ? QString() : kmdmku_.text(hit, field);
}

// The team is matched by numeric value, unlike the material code, which is matched as trimmed
// text.
QString SlipScreen::teamName(int row) const {
    const int hit = sgdwku_.findFirst(sgdwku_.fieldIndex(fld::队伍编号), wzku_.number(row, fld::队伍编号));
    return hit < 0 ? QString() : sgdwku_.trimmed(hit, fld::队伍名称);
}

// The order matters: the display box and the column hints need the grid, the box hints need the
// header, and setState() touches boxes, buttons and grid alike, so it comes after all of them.
void SlipScreen::build() {
    auto* lay = new QVBoxLayout(this);
    heading_ = ui::makeHeading(this, kCaption, "headingLabel", 1.6);
    lay->addWidget(heading_);
    lay->addLayout(buildHeader());
    lay->addWidget(buildGrid(), 1);

    // The foot: total, display drop-down, buttons, hint line.
    auto* foot = new QHBoxLayout;
    foot->addWidget(new QLabel(QStringLiteral("料单金额"), this));
    total_ = ui::makeLabel(this, "totalLabel", QString());
    total_->setMinimumWidth(120);
    foot->addWidget(total_);
    foot->addStretch(1);
    display_ = new ui::DisplayModeBox(grid_, ui::DisplayModeBox::HeadingItem, this);
    foot->addWidget(display_);
    buttons_ = ui::EditButtons::make(this, {}, true);
    buttons_.addTo(foot);
    lay->addLayout(foot);
    hint_ = new ui::HintLine(QStringLiteral("按ESC键退出！！！"), this);
    lay->addWidget(hint_);

    hint_->setColumnHint(grid_, cSummary_, [](int) { return QStringLiteral("在摘要处按 ESC键结束料单输入！！！"); });
    hint_->setColumnHint(grid_, cCode_, [](int) { return QStringLiteral("双击或输入Q、q得到材料编号帮助"); });
    hint_->setColumnHint(grid_, cTeam_, [](int) { return QStringLiteral("请输入队伍编号，双击得到队伍编号帮助"); });
    // This hint is worked out per row, so the name of the team just typed can be checked while the
    // cursor stands in the next column.
    hint_->setColumnHint(grid_, cDir_, [this](int row) {
        return QStringLiteral("输入 1 或空格  为收   2为支         ") + teamName(row);
    });
    hint_->setColumnHint(grid_, cPrice_, [](int) { return QStringLiteral("输入单价"); });
    if (cQty_ >= 0)
        hint_->setColumnHint(grid_, cQty_, [](int) { return QStringLiteral("输入数量，回车到下一行的摘要"); });
    if (mode_ == Mode::Adjustment)
        hint_->setColumnHint(grid_, cAmount_, [](int) { return QStringLiteral("输入调整的金额，回车到下一行的摘要"); });
    connect(grid_, &ui::EntryGrid::arrived, this, [this](int row, int col) {
        if (mode_ == Mode::Ordinary && (col == cPrice_ || col == cQty_) && adjustmentRow(row))
            hint_->setText(kAdjustmentHint);
    });
    hint_->setHint(supplierBox_, QStringLiteral("双击输入供应商编号处 供应商帮助"));
    // Every box says what it takes, so the line never shows the hint of the box left before;
    // Esc leaves the screen only from the year and month boxes.
    for (QWidget* w :
         {static_cast<QWidget*>(period_boxes_->yearBox()), static_cast<QWidget*>(period_boxes_->monthBox())})
        hint_->setHint(w, QStringLiteral("按ESC键退出！！！"));
    hint_->setHint(slipBox_, QStringLiteral("输入料单编号：已有的编号打开该料单，新编号开一张新料单"));
    hint_->setHint(dateBox_, QStringLiteral("料单日期：按“..”选择日期"));
    hint_->setHint(calendarButton_, QStringLiteral("按空格键打开日历选择料单日期"));
    hint_->setHint(receiverBox_, [this] { return receiverHint(); });
    hint_->setHint(issuerBox_, QStringLiteral("输入发料人，回车进入料单明细"));

    QWidget* order[] = {period_boxes_->yearBox(),
                        period_boxes_->monthBox(),
                        slipBox_,
                        dateBox_,
                        calendarButton_,
                        supplierBox_,
                        receiverBox_,
                        issuerBox_,
                        grid_};
    // setTabOrder() links one pair at a time, so the loop starts at the second widget and ties
    // each to the one before it: nine widgets, eight links.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(buttons_.insert, &QPushButton::clicked, this, &SlipScreen::insertLine);
    connect(buttons_.remove, &QPushButton::clicked, this, &SlipScreen::deleteLine);
    connect(buttons_.restore, &QPushButton::clicked, this, &SlipScreen::restoreLine);
    connect(buttons_.end, &QPushButton::clicked, this, &SlipScreen::finish);

    setState(State::ChoosingMonth);
    period_boxes_->yearBox()->setFocus();
}

// Builds the boxes above the grid and wires their focus handlers. The handlers carry the flow from
// box to box: slip number, date, supplier, receiver, issuer, then the lines.
QGridLayout* SlipScreen::buildHeader() {
    auto* head = new QGridLayout;
    period_boxes_ = new ui::YearMonthBoxes(this);
    slipBox_ = ui::formBox(this, "slipNumberBox", 6, ui::BoxWidth::pixels(90));
    dateBox_ = ui::formBox(this, "slipDateBox", 20, ui::BoxWidth::pixels(130));
    dateBox_->setReadOnly(true);
    dateBox_->setText(dateText(date_));
    calendarButton_ = ui::makeButton(this, "calendarButton", QStringLiteral(".."));
    calendarButton_->setFixedWidth(30);
    supplierBox_ = ui::formBox(this, "supplierBox", 3, ui::BoxWidth::pixels(50));
    ui::digitsOnly(supplierBox_);
    supplierBox_->installEventFilter(this);
    {
        // The field's width counts bytes, and a Chinese character takes more than one, so the
        // box's character limit alone would let through a name too long for the field. The byte
        // limit below closes that gap.
        const int bytes = wzku_.fields()[std::size_t(wzku_.fieldIndex(fld::收料人))].width;
        receiverBox_ = ui::formBox(this, "receiverBox", bytes, ui::BoxWidth::pixels(110));
        ui::limitToBytes(receiverBox_, bytes);
    }
    {
        const int bytes = wzku_.fields()[std::size_t(wzku_.fieldIndex(fld::发料人))].width;
        issuerBox_ = ui::formBox(this, "issuerBox", bytes, ui::BoxWidth::pixels(110));
        ui::limitToBytes(issuerBox_, bytes);
    }
    auto text = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    head->addWidget(period_boxes_, 0, 0, 1, 2);
    head->addWidget(text("料单编号"), 0, 2);
    head->addWidget(slipBox_, 0, 3);
    head->addWidget(text("料单日期"), 0, 4);
    head->addWidget(dateBox_, 0, 5);
    head->addWidget(calendarButton_, 0, 6);
    head->addWidget(text("供应商编号"), 1, 0);
    head->addWidget(supplierBox_, 1, 1);
    head->addWidget(text("收料人"), 1, 2);
    head->addWidget(receiverBox_, 1, 3);
    head->addWidget(text("发料人"), 1, 4);
    head->addWidget(issuerBox_, 1, 5);
    head->setColumnStretch(7, 1);

    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setSelectedDate(date_);
    // As a popup the calendar is a window of its own, not part of the layout, which is why
    // showCalendar() places it in screen coordinates.
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->hide();

    connect(period_boxes_, &ui::YearMonthBoxes::periodAccepted, this, &SlipScreen::monthAccepted);
    connect(period_boxes_, &ui::YearMonthBoxes::escapePressed, this, &SlipScreen::quit);
    ui::onLeave(slipBox_, [this] { openSlip(); });
    ui::onEnter(slipBox_, [this] {
        // A supplier just picked or added is still waiting for its box. When the cursor lands here
        // instead, it is passed on to the supplier box, whose enter handler fills the number in.
        if (pendingSupplier_) {
            ui::sendFocus(supplierBox_);
            return;
        }
        // The number typed next replaces the last one (after a click has placed its caret).
        QTimer::singleShot(0, slipBox_, [b = QPointer<QLineEdit>(slipBox_)] {
            if (b && b->hasFocus()) b->selectAll();
        });
    });
    ui::onEnter(dateBox_, [this] { dateEntered(); });
    connect(calendarButton_, &QPushButton::clicked, this, &SlipScreen::showCalendar);
    connect(calendar_, &QCalendarWidget::clicked, this, &SlipScreen::dayChosen);
    ui::calendarKeys(
        calendar_, [this](const QDate& d) { dayChosen(d); },
        [this] {
            calendar_->hide();
            ui::sendFocus(calendarButton_);
        });
    ui::onEnter(supplierBox_, [this] { supplierEntered(); });
    // The waiting number is dropped once the box is left; otherwise a later visit would overwrite
    // whatever had been typed there since.
    ui::onLeave(supplierBox_, [this] { pendingSupplier_.reset(); });
    ui::onEnter(receiverBox_, [this] { receiverEntered(); });
    ui::onEnter(issuerBox_, [this] { issuerEntered(); });
    ui::onLeave(issuerBox_, [this] { issuerLeft(); });
    return head;
}

ui::EntryGrid* SlipScreen::buildGrid() {
    auto pick = [this](int row, const QString& text) { pickMaterial(row, text); };
    // The order of the columns must agree with the column indexes the other methods compare
    // against, such as cCode_ and cPrice_. Inserting a column here shifts all those after it.
    std::vector<Column> cols = {
        Column(QStringLiteral("摘   要"), fld::摘要).width(120),
        Column(QStringLiteral("材料编号"), fld::材料编号).digits(7).width(80).onQ(pick).onDoubleClick(pick),
    };
    auto looked = Column::materialLookups(kmdmku_, fld::材料编号,
                                          {QStringLiteral("材料名称"), QStringLiteral("规 格"), QStringLiteral("单位")},
                                          [this] { return !lookupOn_; });
    const int widths[] = {150, 100, 50};
    for (int i = 0; i < 3; ++i) cols.push_back(std::move(looked[std::size_t(i)].width(widths[i])));
    cols.push_back(Column(QStringLiteral("单价"), fld::单价).maxLen(14));
    cols.push_back(Column(QStringLiteral("队伍"), fld::队伍编号)
                       .digits(2)
                       .width(50)
                       .onDoubleClick([this](int row, const QString&) { pickTeam(row); }));
    cols.push_back(Column(QStringLiteral("收/支"), fld::收支).maxLen(1).width(50));
    // The row ends at the last cell that is typed. That is the quantity in ordinary mode, where
    // the amount is computed and the cursor skips it; in adjustment mode it is the amount itself.
    if (mode_ == Mode::Ordinary) {
        cols.push_back(Column(QStringLiteral("数量"), fld::数量).maxLen(14).endsRow());
        cols.push_back(Column(QStringLiteral("金额"), fld::金额).amount().skipped());
    } else {
        cols.push_back(Column(QStringLiteral("金额"), fld::金额).amount().maxLen(13).endsRow());
    }
    grid_ = new ui::EntryGrid(&wzku_, std::move(cols), this);
    grid_->setObjectName(QStringLiteral("slipGrid"));
    grid_->setMinimumSize(900, 300);
    grid_->tableModel()->setEditable(false);
    grid_->setAppendAllowed(true);
    // No line passes this filter, so the grid stays empty until monthAccepted() clears it.
    grid_->setFilter([](const Table&, int) { return false; });
    // Adjustment lines carry a pale amber wash, so the clerk tells them from ordinary lines.
    if (mode_ == Mode::Ordinary)
        grid_->tableModel()->setRowColour([this](const Table&, int row) -> std::optional<QColor> {
            if (adjustmentRow(row)) return QColor(255, 236, 190);
            return std::nullopt;
        });

    grid_->onArrive = [this](int row, int col) { arrive(row, col); };
    grid_->onLeave = [this](int fr, int fc, int tr, int tc) { leave(fr, fc, tr, tc); };
    grid_->onCheck = [this](int row, int col, const QString& text) { return checkEdit(row, col, text); };
    grid_->onKey = [this](int, int col, QKeyEvent* k) {
        // Esc in the summary cell ends the slip, but only while lines are being entered. Returning
        // true marks the key as dealt with; other keys fall through to the digit check.
        if (k->key() == Qt::Key_Escape && col == cSummary_ && state_ == State::Lines) {
            endSlip();
            return true;
        }
        return refusesDigit(col, k);
    };
    grid_->onAppend = [this](int row, int from) {
        // Figures are zeroed before anything is carried over, so the zeroing cannot wipe out a
        // carried value. A negative "from" means there is no line to carry from.
        zeroFigures(wzku_, row);
        if (from >= 0) carryLine(wzku_, row, from);
    };
    // Each change of the working table reaches the disk: a crash loses at most the open cell.
    flushNow_ = ui::writeThrough(grid_, [this](QString* e) { return log_.flush(wzku_, e); });
    return grid_;
}

// The pick list opens from a zero timer, after the double click has been fully handled. Returning
// true keeps the click from the box, which would otherwise select text with it.
bool SlipScreen::eventFilter(QObject* o, QEvent* e) {
    if (o == supplierBox_ && e->type() == QEvent::MouseButtonDblClick && supplierBox_->isEnabled()) {
        QTimer::singleShot(0, this, &SlipScreen::pickSupplier);
        return true;
    }
    return ui::Screen::eventFilter(o, e);
}

// Moves the screen between choosing a month, no slip open, slip header and slip lines, and sets
// which widgets can be used in each. Lines can be edited only in the last of these.
void SlipScreen::setState(State s) {
    state_ = s;
    const bool loaded = s != State::ChoosingMonth;
    // Between slips the month can be changed in place; within a slip it stays.
    period_boxes_->setEnabled(!loaded || s == State::NoSlip);
    slipBox_->setEnabled(loaded);
    receiverBox_->setEnabled(loaded);
    issuerBox_->setEnabled(loaded);
    dateBox_->setEnabled(loaded);
    // "结束" follows the states it is named for; the date display takes it away on a slip.
    if (s == State::ChoosingMonth || s == State::NoSlip) buttons_.end->setEnabled(s == State::NoSlip);
    if (s == State::ChoosingMonth || s == State::NoSlip) calendarButton_->setEnabled(false);
    // These buttons follow linesOpened_ and not the state, so they stay enabled after a slip is
    // ended, once the lines have been opened for the first time.
    buttons_.setEditingEnabled(linesOpened_);
    grid_->tableModel()->setEditable(s == State::Lines);
    grid_->viewport()->update();
}

// ---------------------------------------------------------------- the month

void SlipScreen::monthAccepted(const Period& p) {
    if (state_ == State::NoSlip && period_) {
        // Another month chosen in place, between slips: this month is written as "结束" writes
        // it, then the other is loaded. The same month changes nothing.
        if (p.year == period_->year && p.month == period_->month) return;
        grid_->refresh();
        grid_->clearFilter();
        // finishMonth() may remove lines, and the count taken here lets the message say how many:
        // 20 before and 18 after are reported as 18 lines and 2 removed.
        const int before = wzku_.rowCount();
        QString error;
        if (!finishMonth(dir_, *period_, wzku_, &error, &log_)) {
            grid_->tableModel()->tableChanged();
            ui::say(error);
            ui::sendFocus(slipBox_);
            return;
        }
        ui::sayCounts(QStringLiteral("%1年%2月料单").arg(period_->year).arg(period_->month), wzku_.rowCount(),
                      before - wzku_.rowCount());
        // Going back to the choosing state lets the code below load the new month in the same
        // call. In the header or lines state the next test stops it instead.
        period_.reset();
        setState(State::ChoosingMonth);
    }
    if (state_ != State::ChoosingMonth) return;
    const QString screen = mode_ == Mode::Ordinary ? kEntryScreen : kAdjustScreen;
    // 是 is preselected: Enter keeps what was typed. When the month file changed since, taking
    // the lines back would write over the newer file: that is the clerk's choice alone.
    bool resume = false;
    if (entryUnfinished(log_, p)) {
        resume = monthChangedSinceEntry(dir_, log_, p)
                     ? ui::say(kResumeChangedQuestion, BoxKind::YesNoDefaultNo) == Answer::Yes
                     : ui::say(kResumeQuestion, BoxKind::YesNo) == Answer::Yes;
    }
    QString error, warning;
    bool started = startMonth(dir_, p, screen, resume, wzku_, log_, &error, &warning);
    if (!started && resume) {
        // The lines left over cannot be read back: the month as its file holds it.
        ui::say(error);
        started = startMonth(dir_, p, screen, false, wzku_, log_, &error, &warning);
    }
    if (!started) {
        // The month file stays as it was; the user may choose another month.
        ui::say(error);
        ui::sendFocus(period_boxes_->yearBox());
        return;
    }
    if (!warning.isEmpty()) ui::say(warning);
    period_ = p;
    // No error is asked for here. If the opening stock cannot be had, the month is still entered
    // and warnShortfall() simply stays silent.
    openings_ = slips::openingStock(dir_, p, nullptr);
    // Warnings are remembered by row number, and row numbers mean other lines once a new month is
    // loaded.
    warned_.clear();
    // A new slip is dated inside the month loaded: today when it falls in it, else its first day.
    setSlipDate(p.startDay(QDate::currentDate()));
    // Adjustment lines are noted at loading because a zero quantity does not tell them apart
    // later: a line just appended in ordinary mode has one too.
    adjustments_.clear();
    for (int r = 0; r < wzku_.rowCount(); ++r)
        if (isAdjustment(wzku_, r)) adjustments_.insert(r);
    heading_->setText(QStringLiteral("输入修改 ") + period_boxes_->yearText() + QStringLiteral(" 年") +
                      period_boxes_->monthText() + QStringLiteral(" 月料单"));
    // Between months and slips all lines of the month are shown. The table was filled without the
    // grid's knowledge, so its model has to be told.
    grid_->clearFilter();
    grid_->tableModel()->tableChanged();
    setState(State::NoSlip);
    ui::sendFocus(slipBox_);
}

// The filter outlives this call, so it holds its own copy of the trimmed number. The display mode
// is set each time as well, so one chosen for the previous slip does not linger.
void SlipScreen::narrowTo(const QString& slipNumber, bool keepMarkedOnly) {
    const QString no = slipNumber.trimmed();
    grid_->setDisplayMode(keepMarkedOnly ? ui::DisplayMode::Kept : ui::DisplayMode::All);
    grid_->setFilter([no](const Table& t, int r) { return sameSlip(t, r, no); });
}

// Runs whenever the slip box is left. An empty number, or no month loaded yet, leaves everything
// as it is; a number found on some line opens that slip, and any other starts a new one with a
// single line.
void SlipScreen::openSlip() {
    const QString no = slipBox_->text().trimmed();
    if (no.isEmpty() || state_ == State::ChoosingMonth) return;
    slip_ = no;
    bool exists = false;
    for (int r = 0; r < wzku_.rowCount() && !exists; ++r) exists = sameSlip(wzku_, r, no);
    if (!exists) {
        startLine(wzku_, wzku_.appendBlank(), no);
        grid_->tableModel()->tableChanged();
        narrowTo(no, false);
        total_->clear();
    } else {
        narrowTo(no, false);
        // front() is valid here: the search has just found a line with this number, and narrowTo()
        // was asked to show all lines, not just the kept ones.
        const int first = grid_->shownRows().front();
        const QDate d = wzku_.date(first, fld::日期);
        // The boxes are filled only from a line that carries a valid date. Otherwise they keep
        // what they showed, as they do for a new number, so the next slip starts with the last
        // receiver, issuer and supplier.
        if (d.isValid()) {
            setSlipDate(d);
            receiverBox_->setText(wzku_.trimmed(first, fld::收料人));
            issuerBox_->setText(wzku_.trimmed(first, fld::发料人));
            supplierBox_->setText(wzku_.trimmed(first, fld::HYSBH));
        }
        updateTotal();
    }
    setState(State::Header);
}

void SlipScreen::dateEntered() {
    if (state_ == State::ChoosingMonth) return;
    // setState() switches the calendar button off between slips and leaves it alone on a slip, so
    // it is entering the date box that makes it usable.
    calendarButton_->setEnabled(true);
    if (slipBox_->text().trimmed().isEmpty()) {
        ui::sendFocus(slipBox_);
        return;
    }
    buttons_.end->setEnabled(false);
    grid_->viewport()->update();
}

void SlipScreen::showCalendar() {
    calendar_->setSelectedDate(date_);
    // The calendar opens on the month being entered, even on a slip dated outside it.
    if (period_ && !period_->holds(date_)) calendar_->setCurrentPage(period_->year, period_->month);
    // A popup is placed in screen coordinates, hence the mapping; the point (0, button height)
    // puts it directly under the button.
    calendar_->move(calendarButton_->mapToGlobal(QPoint(0, calendarButton_->height())));
    calendar_->show();
    calendar_->setFocus();
}

// Keeps the date in step in its three places. Lines take their date from date_, not from the text
// of the box, so a change that bypassed this method could show one day and store another.
void SlipScreen::setSlipDate(const QDate& d) {
    date_ = d;
    dateBox_->setText(dateText(d));
    calendar_->setSelectedDate(d);
}

void SlipScreen::dayChosen(const QDate& d) {
    // The calendar is hidden first so that the question does not come up beneath an open popup.
    calendar_->hide();
    if (period_ && !period_->holds(d)) {
        // A day outside the month loaded is kept only when the clerk says so; No lets him
        // choose again.
        const QString question = QStringLiteral("料单日期 ") + dateText(d) + QStringLiteral(" 不在 ") +
                                 period_->yearText() + QStringLiteral("年") + period_->monthText() +
                                 QStringLiteral("月内，确定用这个日期吗？");
        if (ui::say(question, BoxKind::YesNoDefaultNo) != Answer::Yes) {
            // The calendar comes back only after this handler has returned, and not if the screen
            // is gone or closing by then. date_ has not been touched, so the former date still
            // stands.
            QTimer::singleShot(0, this, [self = QPointer<SlipScreen>(this)] {
                if (self && !self->isClosing()) self->showCalendar();
            });
            return;
        }
    }
    setSlipDate(d);
    ui::sendFocus(supplierBox_);
}

// Once three characters stand in the supplier box, the line shows that supplier's name, or nothing
// when the number is unknown. With fewer it asks for the receiver.
QString SlipScreen::receiverHint() const {
    const QString s = supplierBox_->text().trimmed();
    if (s.size() == 3) {
        const int hit = hysbmku_.findFirst(hysbmku_.fieldIndex(fld::hysbh), s);
        return hit < 0 ? QString() : hysbmku_.trimmed(hit, fld::hysmc);
    }
    return QStringLiteral("输入收料人（必须填写）");
}

// The waiting number is not cleared here but on leaving the box, so a second call for the same
// pick just sets the same text again.
void SlipScreen::supplierEntered() {
    if (pendingSupplier_) supplierBox_->setText(*pendingSupplier_);
}

// The supplier is checked on entering the box after it. An empty number is accepted, a short one
// such as "12" sends the cursor back, and a full one such as "123" is looked up, with an offer to
// add it when it is missing.
void SlipScreen::receiverEntered() {
    const QString s = supplierBox_->text().trimmed();
    if (s.isEmpty()) return;
    if (s.size() < 3) {
        ui::sendFocus(supplierBox_);
        return;
    }
    const int hit = hysbmku_.findFirst(hysbmku_.fieldIndex(fld::hysbh), s);
    if (hit >= 0) return;
    QPointer<SlipScreen> self(this);
    // Asked after the focus event, so the box comes up outside it.
    QTimer::singleShot(0, this, [self, s] {
        if (!self) return;
        const Answer a = ui::say(QStringLiteral("供应商编号：") + s + QStringLiteral("供应商库中不存在，增加吗？"),
                                 BoxKind::YesNoDefaultNo);
        if (a == Answer::Yes) {
            self->addSupplier(s);
        } else {
            self->supplierBox_->setFocus(Qt::OtherFocusReason);
        }
    });
}

void SlipScreen::issuerEntered() {
    if (receiverBox_->text().trimmed().isEmpty()) ui::sendFocus(receiverBox_);
}

void SlipScreen::issuerLeft() {
    // issuerEntered() sends the cursor back when the receiver is empty, and that too counts as
    // leaving this box. Without the same test here the lines would open on a slip with no
    // receiver.
    if (state_ == State::ChoosingMonth || slip_.isEmpty() || receiverBox_->text().trimmed().isEmpty()) return;
    linesOpened_ = true;
    setState(State::Lines);
    // The display mode may be hiding each line of the slip. Narrowing again with all lines shown
    // gives the cursor somewhere to go; if there is still none, it is not moved.
    if (grid_->shownCount() == 0) narrowTo(slip_, false);
    const int first = grid_->shownCount() ? grid_->shownRows().front() : -1;
    if (first >= 0) grid_->sendCursor(first, cSummary_);
}

void SlipScreen::endSlip() {
    grid_->refresh();
    // This state makes "结束" and the month boxes usable again, so from here the clerk can open
    // another slip, change the month or finish.
    setState(State::NoSlip);
    ui::sendFocus(slipBox_);
}

// ---------------------------------------------------------------- lines

bool SlipScreen::adjustmentRow(int row) const {
    // In ordinary mode a line must have been noted at loading and still have a zero quantity. Type
    // 3 into it and it stops being an adjustment; a newly appended line with quantity 0 was never
    // noted, so it does not count as one.
    if (mode_ == Mode::Adjustment) return isAdjustment(wzku_, row);
    return adjustments_.count(row) && wzku_.number(row, fld::数量).isZero();
}

// Figures take no more decimals than their field holds (a typed digit is refused, never
// rounded away later), and a typed amount no more than ten digits before the point.
bool SlipScreen::refusesDigit(int col, QKeyEvent* k) const {
    if (k->text().size() != 1 || !k->text().at(0).isDigit()) return false;
    const bool typedAmount = mode_ == Mode::Adjustment && col == cAmount_;
    if (col != cPrice_ && col != cQty_ && !typedAmount) return false;
    QLineEdit* le = grid_->openEditor();
    // With text selected the digit replaces it, so counting the digits already there would refuse
    // input that fits.
    if (!le || le->hasSelectedText()) return false;
    const QString& field = col == cPrice_ ? fld::单价 : col == cQty_ ? fld::数量 : fld::金额;
    const int places = wzku_.fields()[std::size_t(wzku_.fieldIndex(field))].decimals;
    // Price and quantity are held only to their decimals; -1 leaves their whole part without a
    // limit here, and checkEdit() judges the resulting amount.
    return digitRefused(le->text(), le->cursorPosition(), places, typedAmount ? 10 : -1);
}

// A price or quantity whose amount would not fit is refused as typed: no line ever holds a
// quantity its amount disagrees with.
QString SlipScreen::checkEdit(int row, int col, const QString& text) const {
    if (mode_ != Mode::Ordinary || (col != cPrice_ && col != cQty_)) return {};
    QString t = text.trimmed();
    // A Chinese input method types "。" where a decimal point is meant, so "3。5" is read as 3.5.
    t.replace(QStringLiteral("。"), QStringLiteral("."));
    const auto typed = Decimal::parse(t.toStdString());
    if (!typed) return {}; // the field says what is wrong with it
    // The edited cell is not stored yet, so the typed value stands in for it and the other factor
    // comes from the table. Typing quantity 4 on a line priced 2.50 tests 2.50 with 4.
    const Decimal price = col == cPrice_ ? *typed : wzku_.number(row, fld::单价);
    const Decimal quantity = col == cQty_ ? *typed : wzku_.number(row, fld::数量);
    // A price typed into an adjustment line keeps its amount.
    if (col == cPrice_ && adjustmentRow(row)) return {};
    return amountRefusal(wzku_, price, quantity);
}

void SlipScreen::writeHeader(int row) {
    // The qualifier is needed because the member's own name hides the free function. A line takes
    // the header as the boxes stand when the cursor enters its summary or leaves its price.
    slips::writeHeader(wzku_, row,
                       {date_, slipBox_->text(), receiverBox_->text(), issuerBox_->text(), supplierBox_->text()});
    grid_->rowChanged(row);
}

bool SlipScreen::recompute(int row) {
    // These lines keep the amount they hold, so there is nothing to compute and nothing that could
    // fail. In the remaining case false means the amount was refused, and leave() then sends the
    // cursor back.
    if (mode_ == Mode::Adjustment || adjustmentRow(row)) return true;
    // A quantity typed into an adjustment line makes it an ordinary line.
    adjustments_.erase(row);
    QString error;
    const bool ok = computeAmount(wzku_, row, &error);
    grid_->rowChanged(row);
    if (!ok) ui::say(error);
    return ok;
}

// Only the lines shown are added up, so the total belongs to the slip the grid is narrowed to and
// leaves out lines the display mode hides.
void SlipScreen::updateTotal() { total_->setText(totalText(wzku_, grid_->shownRows())); }

void SlipScreen::arrive(int row, int col) {
    if (state_ != State::Lines) return;
    // A cell that leave() has just refused is being returned to. Checking this arrival as well
    // could raise a second message for the same move.
    if (moves_.active()) return;
    if (col == cSummary_) {
        recompute(row);
        writeHeader(row);
    } else if (col == cDir_) {
        // Team and direction are each checked on arrival in the column after them, when the typed
        // value has already reached the table. A bad value sends the cursor back one column.
        if (teamMissing(wzku_, row)) {
            ui::say(QStringLiteral("队伍编号必须填写,且不能为0!"));
            grid_->backToCell(row, cTeam_);
        }
    } else if (col == (mode_ == Mode::Ordinary ? cQty_ : cAmount_)) {
        const auto d = normaliseDirection(wzku_.text(row, fld::收支));
        if (!d) {
            ui::say(QStringLiteral("收支值错误!"));
            grid_->backToCell(row, cDir_);
            return;
        }
        // The normalised form is stored at once, since warnShortfall() compares the field with "支"
        // when the quantity is left.
        wzku_.setText(row, fld::收支, *d, nullptr);
        grid_->rowChanged(row);
    }
}

void SlipScreen::leave(int fromRow, int fromCol, int toRow, int toCol) {
    // The line left may no longer exist, for example after the table has shrunk, so its number is
    // checked against the table before it is used.
    if (state_ != State::Lines || fromRow < 0 || fromRow >= wzku_.rowCount()) return;
    auto bounce = [&](int col) {
        // The move must be marked before the cursor goes back, because arrive() looks at the mark
        // during that very move.
        moves_.begin();
        grid_->backToCell(fromRow, col);
    };
    if (fromCol == cCode_ && toRow == fromRow && toCol > cCode_) {
        // The code is checked only when the cursor goes right within the same line. Going left, or
        // to another line, is not held up, so the clerk can get out of a line whose code is still
        // empty.
        const QString code = wzku_.trimmed(fromRow, fld::材料编号);
        if (code.isEmpty()) {
            ui::say(QStringLiteral("材料编号必需填写"));
            bounce(cCode_);
        } else if (kmdmku_.findFirst(kmdmku_.fieldIndex(fld::材料编号), code) < 0) {
            const Answer a = ui::say(QStringLiteral("科目代号") + code + QStringLiteral("科目库中不存在，增加吗？"),
                                     BoxKind::YesNoDefaultNo);
            bounce(cCode_);
            if (a == Answer::Yes) {
                const int row = fromRow;
                // The window for adding the material opens after the move back to the code cell is
                // over. The row is copied because the parameters of this call are gone by then.
                QTimer::singleShot(0, this, [this, row] { addMaterial(row); });
            }
        }
    } else if (fromCol == cPrice_) {
        // The result is kept until the end, so JM, the header and the total are brought up to date
        // even when the amount is refused; only then does the cursor go back. An unknown material
        // gives an empty JM.
        const bool ok = recompute(fromRow);
        wzku_.setText(fromRow, fld::JM, materialField(fromRow, QStringLiteral("JM")).trimmed(), nullptr);
        writeHeader(fromRow);
        updateTotal();
        if (!ok) bounce(cPrice_);
    } else if (fromCol == cQty_ && cQty_ >= 0) {
        // In adjustment mode cQty_ is -1, which a fromCol of -1 would also equal; that is why the
        // branch asks for a real column too.
        const bool ok = recompute(fromRow);
        updateTotal();
        if (!ok)
            bounce(cQty_);
        else
            warnShortfall(fromRow);
    } else if (fromCol == cAmount_ && mode_ == Mode::Adjustment) {
        if (!typedAmountFits(wzku_.number(fromRow, fld::金额))) {
            ui::say(QStringLiteral("金额超出范围：整数部分最多十位"));
            bounce(cAmount_);
        }
        updateTotal();
    }
}

void SlipScreen::warnShortfall(int row) {
    // Only issues can run the stock short, so receipts are passed over, as are lines without a
    // code or a quantity.
    if (!openings_ || wzku_.trimmed(row, fld::收支) != QStringLiteral("支")) return;
    const QString code = wzku_.trimmed(row, fld::材料编号);
    const Decimal qty = wzku_.number(row, fld::数量);
    if (code.isEmpty() || qty.isZero()) return;
    const Decimal after = slips::stockAfter(wzku_, row, *openings_);
    // This text stands for the situation warned about. With 3 in stock, issuing 5 leaves -2 and
    // warns once; leaving the cell again unchanged stays silent, while a quantity of 6 leaves -3,
    // differs from the stored text and warns again.
    const QString said = code + QLatin1Char('|') + QString::fromStdString(qty.toString()) + QLatin1Char('|') +
                         QString::fromStdString(after.toString());
    if (!after.isNegative() || warned_.value(row) == said) return;
    warned_.insert(row, said);
    const QString text = slips::shortfallText(code, materialField(row, QStringLiteral("材料名称")).trimmed(),
                                              wzku_.date(row, fld::日期), wzku_.trimmed(row, fld::料单编号), after);
    // This is a warning and not a refusal: the line keeps its quantity, and the message waits
    // until the cursor has moved on.
    grid_->sayAfterMove(text);
}

void SlipScreen::insertLine() {
    const QString no = slipBox_->text().trimmed();
    if (no.isEmpty() || !period_) return;
    const int row = grid_->appendRow(-2);
    wzku_.setText(row, fld::收支, QStringLiteral("支"), nullptr);
    // The number has to be on the line before narrowTo() runs, or the filter would hide the new
    // line.
    wzku_.setText(row, fld::料单编号, no, nullptr);
    grid_->rowChanged(row);
    slip_ = no;
    narrowTo(no, true);
    grid_->setFocus(Qt::OtherFocusReason);
    // The fields above were written straight into the table, so the log is flushed here and does
    // not wait for the next edit in the grid.
    flushNow_();
}

void SlipScreen::deleteLine() {
    // With no line under the cursor there is nothing to delete; the grid only takes the focus back
    // from the button.
    if (grid_->currentRow() < 0) {
        grid_->setFocus(Qt::OtherFocusReason);
        return;
    }
    grid_->deleteCurrent(kDeleteQuestion);
    grid_->viewport()->update();
    updateTotal();
    flushNow_();
}

void SlipScreen::restoreLine() {
    grid_->restoreCurrent();
    // After a restore the grid shows the kept lines, so the total below is added up over those.
    grid_->setDisplayMode(ui::DisplayMode::Kept);
    grid_->setFocus(Qt::OtherFocusReason);
    updateTotal();
    flushNow_();
}

// ---------------------------------------------------------------- windows over the screen

namespace {
// Gathers what a window opened over the screen needs to work on one line. It holds the addresses
// of the screen's table and lookup switch, so the screen has to outlive the window.
master::CallerLine callerFor(SlipScreen* s, Table* lines, int row, bool* lookupOn,
                             std::function<void(const QString&)> show) {
    master::CallerLine c;
    c.over = s;
    c.lines = lines;
    c.row = row;
    c.setLookup = [lookupOn](bool on) { *lookupOn = on; };
    c.showSlip = std::move(show);
    return c;
}
} // namespace

void SlipScreen::cursorBack(int row, int col) {
    // The window may have changed the lines, so the rows shown are worked out again before the
    // cursor is placed in one of them.
    grid_->refresh();
    grid_->sendCursor(row, col, true);
}

// Both Q and a double click in the code cell lead here. The cell's text goes along as the starting
// point, and the cursor returns to the code cell when the list closes, whether or not a material
// was picked.
void SlipScreen::pickMaterial(int row, const QString& cellText) {
    if (state_ != State::Lines || row < 0) return;
    auto c = callerFor(this, &wzku_, row, &lookupOn_, [this](const QString& no) { narrowTo(no, false); });
    c.handed = cellText.trimmed();
    c.lineChanged = [this](int r) { grid_->rowChanged(r); };
    ui::openOver(new master::MaterialPickList(master::MaterialPickList::Slip, kmdmku_, c), this,
                 [this, row] { cursorBack(row, cCode_); });
}

void SlipScreen::addMaterial(int row) {
    // This runs from a timer, so the row is checked again: the table may have become shorter since
    // leave() asked the question.
    if (row < 0 || row >= wzku_.rowCount()) return;
    auto c = callerFor(this, &wzku_, row, &lookupOn_, [this](const QString& no) { narrowTo(no, false); });
    ui::openOver(new master::MaterialQuickAdd(master::MaterialQuickAdd::Slip, kmdmku_, c), this,
                 [this, row] { cursorBack(row, cCode_); });
}

void SlipScreen::pickTeam(int row) {
    if (state_ != State::Lines || row < 0) return;
    auto c = callerFor(this, &wzku_, row, &lookupOn_, [this](const QString& no) { narrowTo(no, false); });
    c.lineChanged = [this](int r) { grid_->rowChanged(r); };
    ui::openOver(new master::TeamPickList(sgdwku_, c), this, [this, row] { cursorBack(row, cTeam_); });
}

// The supplier box takes a pick or an addition as it receives the cursor again; it may
// never have lost it.
void SlipScreen::pickSupplier() {
    master::CallerLine c;
    c.over = this;
    c.handed = supplierBox_->text();
    // The number is only set aside here. It reaches the box through supplierEntered(), called
    // directly below because setting focus on a box that already has it brings no enter event.
    c.chosen = [this](const QString& number) { pendingSupplier_ = number; };
    ui::openOver(new master::SupplierPickList(master::SupplierPickList::Slip, hysbmku_, c), this, [this] {
        supplierBox_->setFocus(Qt::OtherFocusReason);
        supplierEntered();
    });
}

// Follows the same route as a pick. If the window closes without adding anything, no number is
// waiting, so the box keeps its text and the cursor is back in it for correction.
void SlipScreen::addSupplier(const QString& number) {
    master::CallerLine c;
    c.over = this;
    c.handed = number;
    c.chosen = [this](const QString& added) { pendingSupplier_ = added; };
    ui::openOver(new master::SupplierQuickAdd(hysbmku_, c), this, [this] {
        supplierBox_->setFocus(Qt::OtherFocusReason);
        supplierEntered();
    });
}

// ---------------------------------------------------------------- ways out

void SlipScreen::finish() {
    if (!period_) return;
    // An edit still open is written first; a refused one keeps the screen open.
    if (!grid_->commitOpenEdit()) return;
    // The slip's filter is taken off before the month is written, so that after a failure the grid
    // shows the whole month again and not just the last slip.
    grid_->refresh();
    grid_->clearFilter();
    QString error;
    const int before = wzku_.rowCount();
    if (!finishMonth(dir_, *period_, wzku_, &error, &log_)) {
        // Nothing is lost: the lines stay in the working table and the user may try again.
        grid_->tableModel()->tableChanged();
        ui::say(error);
        return;
    }
    ui::sayCounts(QStringLiteral("%1年%2月料单").arg(period_->year).arg(period_->month), wzku_.rowCount(),
                  before - wzku_.rowCount());
    closeScreen();
}

void SlipScreen::quit() {
    // The month boxes are usable between slips as well, but Esc does nothing there: with a month
    // loaded the way out is "结束", which writes it.
    if (state_ == State::ChoosingMonth) closeScreen();
}

void SlipScreen::closeTables() {
    // A screen that closes by its own ways leaves nothing to take back.
    log_.end(nullptr);
    if (!tablesOpen_) return;
    tablesOpen_ = false;
    // Lookups go off before the tables are emptied, so a repaint in between finds nothing to look
    // up.
    lookupOn_ = false;
    if (grid_) grid_->clearFilter();
    // Each table is replaced by an empty one with the same fields. The grid still holds the
    // address of wzku_, and its columns refer to fields by name, so the object and its structure
    // have to remain.
    wzku_ = Table(wzku_.fieldDefs());
    if (grid_) grid_->tableModel()->tableChanged();
    kmdmku_ = Table(kmdmku_.fieldDefs());
    sgdwku_ = Table(sgdwku_.fieldDefs());
    hysbmku_ = Table(hysbmku_.fieldDefs());
}

// Brings the screen to the lines of a given slip by calling the steps directly, without relying on
// focus events. issuerLeft() is bypassed, so a slip with an empty receiver opens too.
void SlipScreen::showSlipForShot(const Period& p, const QString& slipNumber) {
    period_boxes_->yearBox()->setText(p.yearText());
    period_boxes_->monthBox()->setText(p.monthText());
    monthAccepted(p);
    slipBox_->setText(slipNumber);
    openSlip();
    linesOpened_ = true;
    setState(State::Lines);
    grid_->goFirst();
}

namespace {
// One class serves both menu entries; only the mode differs, and it settles the columns and the
// checks from the constructor on.
const shell::BarRegistration entryBar{"slips.entry", [] { return new SlipScreen(SlipScreen::Mode::Ordinary); }};
const shell::BarRegistration adjustBar{"slips.adjust", [] { return new SlipScreen(SlipScreen::Mode::Adjustment); }};
} // namespace

} // namespace tess::slips
