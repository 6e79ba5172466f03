// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/screens/openingscreens.h"
#include "store/fields.h"

#include "period/opening.h"

#include "master/screens/picklists.h"
#include "master/screens/quickadd.h"
#include "shell/menu.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/tablegrid.h"
#include "ui/yearmonthboxes.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::period {

namespace {

const QString kCodeField = fld::材料编号;

// The code column, the name, specification and unit of its material, then `rest`.
std::vector<ui::Column> codeAndLookups(ui::Column code, const Table& k, std::vector<ui::Column> rest) {
    std::vector<ui::Column> cols{std::move(code)};
    for (auto& c : ui::Column::materialLookups(
             k, kCodeField, {QStringLiteral("材料名称"), QStringLiteral("规格"), QStringLiteral("单位")}))
        cols.push_back(std::move(c));
    for (auto& c : rest) cols.push_back(std::move(c));
    return cols;
}

// Columns the ledger shows on green once a period is accepted; marked rows stay grey.
class GreenDelegate : public QStyledItemDelegate {
public:
    GreenDelegate(ui::EntryGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        const int row = grid_->rowView()->tableRow(index.row());
        if (row >= 0 && !grid_->table().isDeleted(row)) o->backgroundBrush = QColor(0, 255, 0);
    }

private:
    ui::EntryGrid* grid_;
};

} // namespace

// --- the common frame of both screens

OpeningScreen::OpeningScreen(const QString& caption, const QString& heading, const QString& workTable,
                             OpenMode codesMode, const QString& screenId, const QString& resumeQuestion,
                             const QString& changedQuestion, QWidget* parent)
    : ui::Screen(caption, parent), screenId_(screenId), resumeQuestion_(resumeQuestion),
      changedQuestion_(changedQuestion) {
    const AppDir& dir = shell::session().appDir;
    log_ = std::make_unique<WorkLog>(dir, workTable);
    QString e;
    work_ = Table::open(catalogue::pathOf(dir, workTable), OpenMode::Exclusive, &e);
    if (work_ && !work_->zap(&e)) work_.reset();
    if (work_) codes_ = Table::open(catalogue::pathOf(dir, u"kmdmku"), codesMode, &e);
    if (!work_ || !codes_) {
        // The grid still needs tables to show; the screen closes at once.
        failed(e);
        if (!work_) work_ = Table(catalogue::find(workTable)->fields);
        if (!codes_) codes_ = catalogue::blank(u"kmdmku");
    }
    heading_ = ui::makeHeading(this, heading, "heading", 1.4);
    boxes_ = new ui::YearMonthBoxes(this);
}

OpeningScreen::~OpeningScreen() {
    // The grid reads the tables; it goes first.
    delete grid_;
    grid_ = nullptr;
}

bool OpeningScreen::failed(const QString& error) {
    if (broken_) return false;
    broken_ = true;
    // Shown once the screen is up (never from inside its constructor), then it closes.
    const QString text = error.isEmpty() ? QStringLiteral("数据文件打不开") : error;
    QTimer::singleShot(0, this, [this, text] {
        ui::say(text);
        closeScreen();
    });
    return false;
}

void OpeningScreen::build(std::vector<ui::Column> columns) {
    grid_ = new ui::EntryGrid(&*work_, std::move(columns), this);
    grid_->setObjectName(QStringLiteral("entryGrid"));
    grid_->setAppendAllowed(true);
    grid_->setRowStyle(ui::RowStyle::Plain);
    grid_->setEnabled(false);
    // Each change of the working table reaches the disk: a crash loses at most the open cell.
    flushNow_ = ui::writeThrough(grid_, [this](QString* e) { return log_->flush(*work_, e); });

    buttons_ = ui::EditButtons::make(this);
    buttons_.setEditingEnabled(false);
    display_ = new ui::DisplayModeBox(grid_, ui::DisplayModeBox::HeadingItem, this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->addWidget(heading_);
    auto* period = new QHBoxLayout;
    auto* input = new QLabel(QStringLiteral("输入"), this);
    input->setObjectName(QStringLiteral("inputLabel"));
    period->addStretch();
    period->addWidget(input);
    period->addWidget(boxes_);
    period->addStretch();
    lay->addLayout(period);
    lay->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons_.addTo(buttons);
    buttons->addSpacing(20);
    buttons->addWidget(display_);
    buttons->addStretch();
    lay->addLayout(buttons);
    resize(900, 560);
    setFocusProxy(boxes_->yearBox());

    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this,
            [this](tess::Period p) { QTimer::singleShot(0, this, [this, p] { accept(p); }); });
    connect(buttons_.insert, &QPushButton::clicked, this, &OpeningScreen::insertRow);
    connect(buttons_.remove, &QPushButton::clicked, this, &OpeningScreen::deleteRow);
    connect(buttons_.restore, &QPushButton::clicked, this, [this] {
        grid_->restoreCurrent();
        grid_->setFocus(Qt::OtherFocusReason);
        flushNow_();
    });
    connect(display_, &QComboBox::activated, this, [this] { moves_.begin(); });
    connect(buttons_.end, &QPushButton::clicked, this, [this] {
        // An edit still open is written first; a refused one keeps the screen open.
        if (!isClosing() && !broken_ && grid_->commitOpenEdit()) finish();
    });
}

bool OpeningScreen::resumed(const Period& p) {
    // 是 is preselected: Enter keeps what was typed; but not over a file changed since.
    if (!openingUnfinished(*log_, screenId_, p)) return false;
    const bool changed = log_->targetChanged(p, resolveFile(shell::session().appDir.data(), fileName(p)));
    if (ui::say(changed ? changedQuestion_ : resumeQuestion_, changed ? BoxKind::YesNoDefaultNo : BoxKind::YesNo) !=
        Answer::Yes)
        return false;
    QString e;
    if (resumeOpening(*log_, p, *work_, &e)) return true;
    // Not readable: the period as its file holds it.
    ui::say(e);
    work_->zap(nullptr);
    return false;
}

void OpeningScreen::accept(const Period& p) {
    if (isClosing() || broken_) return;
    const bool first = !accepted_;
    if (!fill(p)) return;
    accepted_ = p;
    QString e;
    const QString target = resolveFile(shell::session().appDir.data(), fileName(p));
    if (first ? !log_->begin({screenId_, p}, *work_, &e, target) : !log_->moveTo(p, &e)) ui::say(e);
    enableEditing();
    if (lockBoxes_) {
        boxes_->yearBox()->setEnabled(false);
        boxes_->monthBox()->setEnabled(false);
    }
}

void OpeningScreen::enableEditing() {
    moves_.begin();
    grid_->refresh();
    grid_->setEnabled(true);
    buttons_.setEditingEnabled(true);
    grid_->openFirst();
}

void OpeningScreen::insertRow() {
    moves_.begin();
    grid_->setDisplayMode(ui::DisplayMode::Kept);
    display_->showMode(ui::DisplayMode::Kept);
    grid_->appendRow();
    grid_->setFocus(Qt::OtherFocusReason);
    flushNow_();
}

void OpeningScreen::deleteRow() {
    if (grid_->currentRow() < 0) return;
    moves_.begin();
    grid_->setRowStyle(ui::RowStyle::DeletedGrey);
    if (grid_->deleteCurrent() == Answer::Ok) {
        display_->showMode(ui::DisplayMode::Kept);
    } else {
        grid_->setRowStyle(ui::RowStyle::Plain);
    }
    grid_->viewport()->update();
    grid_->setFocus(Qt::OtherFocusReason);
    flushNow_();
}

bool OpeningScreen::saveOver(const QString& name) {
    QString e;
    if (saveWorkOver(*work_, shell::session().appDir.data(), name, &e, log_.get())) return true;
    // The typed rows stay in the working table and on screen: "结束" can be pressed again
    // once the cause is mended, and nothing the clerk typed is lost.
    moves_.begin();
    grid_->refresh();
    ui::say(QStringLiteral("保存失败，输入的数据仍在屏幕上：") + (e.isEmpty() ? QStringLiteral("写入文件失败") : e));
    ui::sendFocus(grid_);
    return false;
}

void OpeningScreen::closeTables() {
    // Nothing is saved here: "结束" saved what it keeps, and a screen that closes after an
    // error leaves the working table as it was on disk. The grid reads the tables, so it
    // goes first; the tables' locks are released now, not when the screen is deleted. A
    // screen that closes by its own ways leaves nothing to take back.
    log_->end(nullptr);
    delete grid_;
    grid_ = nullptr;
    releaseTables();
    work_.reset();
    codes_.reset();
}

// --- 初始建帐

OpeningBalanceScreen::OpeningBalanceScreen(QWidget* parent)
    : OpeningScreen(QStringLiteral("初始建帐"), QStringLiteral("建立各种材料结存情况"), QStringLiteral("yeku"),
                    OpenMode::Exclusive, kBalanceScreen, kResumeBalances, kResumeBalancesChanged, parent) {
    setObjectName(QStringLiteral("openingBalanceScreen"));
    lockBoxes_ = true;
    const Table& k = *codes_;
    auto pick = [this](int row, const QString& text) { openPickList(row, text); };
    build(codeAndLookups(ui::Column(QStringLiteral("材料编号"), kCodeField).digits(7).onQ(pick).onDoubleClick(pick), k,
                         {
                             ui::Column(QStringLiteral("本月结存数量"), fld::BYJZSL),
                             ui::Column(QStringLiteral("本月结存金额"), fld::BYJZJE).amount().endsRow(),
                         }));
    grid_->setColumnWidth(kName, 200);
    grid_->setColumnWidth(kSpec, 140);
    grid_->onLeave = [this](int fromRow, int fromCol, int, int) {
        if (fromCol == kCode) codeLeft(fromRow);
    };
}

void OpeningBalanceScreen::codeLeft(int row) {
    if (moves_.active() || isClosing() || row < 0 || row >= work_->rowCount() || work_->isDeleted(row)) return;
    if (grid_->rowView()->viewRow(row) < 0) return;
    const QString code = work_->trimmed(row, kCodeField);
    if (code.isEmpty()) {
        ui::say(QStringLiteral("材料编号不能为空！"));
        grid_->sendCursor(row, kCode, true);
        return;
    }
    const int hit = codes_->findFirst(codes_->fieldIndex(kCodeField), code);
    if (hit >= 0) {
        // The row carries its material's short code, as rows filled from kmdmku do.
        QString e;
        const int jm = work_->fieldIndex(fld::JM);
        if (jm >= 0 && !work_->setText(row, jm, codes_->trimmed(hit, fld::JM), &e)) ui::say(e);
        return;
    }
    const Answer a = ui::say(QStringLiteral("科目代号") + code + QStringLiteral("科目库中不存在，增加吗？"),
                             BoxKind::YesNoDefaultNo);
    grid_->sendCursor(row, kCode, true);
    if (a == Answer::Yes) openQuickAdd(row);
}

master::CallerLine OpeningScreen::callerLine(int row, int backTo) {
    master::CallerLine line;
    line.over = this;
    line.lines = &*work_;
    line.row = row;
    line.lineChanged = [this, backTo](int r) {
        grid_->rowChanged(r);
        grid_->sendCursor(r, backTo, true);
    };
    return line;
}

void OpeningBalanceScreen::openPickList(int row, const QString& prefix) {
    if (row < 0) return;
    // The list writes the picked code into this row; the code cell's rules run when it is left.
    master::CallerLine line = callerLine(row, kCode);
    line.handed = prefix;
    auto* p = new master::MaterialPickList(master::MaterialPickList::Slip, *codes_, line);
    connect(p, &ui::PickList::ended, this, [this, row] { grid_->sendCursor(row, kCode, true); });
    p->open();
}

void OpeningBalanceScreen::openQuickAdd(int row) {
    auto* q = new master::MaterialQuickAdd(master::MaterialQuickAdd::Slip, *codes_, callerLine(row, kCode));
    q->onClosed = [this, row] {
        // The name, specification and unit show through the lookup once the code exists.
        grid_->rowChanged(row);
        grid_->sendCursor(row, kCode, true);
    };
    q->open();
}

QString OpeningBalanceScreen::fileName(const Period& p) const { return p.balanceFile(); }

bool OpeningBalanceScreen::fill(const Period& p) {
    if (resumed(p)) return true;
    QString e;
    bool existed = false;
    if (!loadOpeningBalances(*work_, *codes_, shell::session().appDir.data(), p, &existed, &e)) return failed(e);
    if (!existed) return true;
    const QString question = boxes_->yearText() + QStringLiteral("年") + boxes_->monthText() +
                             QStringLiteral("月余额表已存在,确定重新输入吗?");
    if (ui::say(question, BoxKind::YesNoDefaultNo) == Answer::Yes && !clearBalanceFigures(*work_, &e)) return failed(e);
    return true;
}

QString OpeningBalanceScreen::mismatchQuestion(int row) const { return balanceMismatchQuestion(*work_, *codes_, row); }

void OpeningBalanceScreen::finish() {
    if (!accepted_) {
        // Nothing was loaded: the working table is empty and no file is written.
        closeScreen();
        return;
    }
    QString e;
    if (!copyClosingToYearOpening(*work_, &e)) {
        ui::say(e);
        return;
    }
    const int sl = work_->fieldIndex(fld::BYJZSL);
    // The grid's order is the table's: the screen never shows it sorted otherwise.
    for (int r = 0; r < work_->rowCount(); ++r) {
        if (work_->isDeleted(r)) continue;
        const QString q = mismatchQuestion(r);
        if (q.isEmpty()) continue;
        if (ui::say(q, BoxKind::YesNoDefaultNo) == Answer::Yes) {
            moves_.begin();
            if (grid_->rowView()->viewRow(r) < 0) {
                grid_->setDisplayMode(ui::DisplayMode::All);
                display_->showMode(ui::DisplayMode::All);
            }
            grid_->sendCursor(r, work_->number(r, sl).isZero() ? kQty : kAmount, true);
            return;
        }
        break;
    }
    markRowsWithoutCode(*work_);
    if (saveOver(accepted_->balanceFile())) closeScreen();
}

// --- 建立初次汇总帐

OpeningSummaryScreen::OpeningSummaryScreen(QWidget* parent)
    : OpeningScreen(QStringLiteral("建立初次汇总帐"), QStringLiteral("输入各队伍领用料情况"), QStringLiteral("hzku"),
                    OpenMode::Shared, kSummaryScreen, kResumeSummary, kResumeSummaryChanged, parent) {
    setObjectName(QStringLiteral("openingSummaryScreen"));
    if (!broken_) {
        QString e;
        teams_ = Table::open(catalogue::pathOf(shell::session().appDir, u"sgdwku"), OpenMode::ReadOnly, &e);
        if (!teams_) failed(e);
    }
    const Table& k = *codes_;
    auto team = [this](int row, const QString&) { openTeamPick(row); };
    std::vector<ui::Column> cols = codeAndLookups(ui::Column(QStringLiteral("材料编号"), kCodeField).digits(7), k,
                                                  {
                                                      ui::Column(QStringLiteral("队伍编号"), fld::队伍编号).digits(2),
                                                      ui::Column(QStringLiteral("本月数量"), fld::本月数量),
                                                      ui::Column(QStringLiteral("本月金额"), fld::本月金额).amount(),
                                                      ui::Column(QStringLiteral("本年数量"), fld::本年数量).endsRow(),
                                                      ui::Column(QStringLiteral("本年金额"), fld::本年金额).amount(),
                                                      ui::Column(QStringLiteral("累计数量"), fld::累计数量),
                                                      ui::Column(QStringLiteral("累计金额"), fld::累计金额).amount(),
                                                  });
    for (auto& c : cols) c.onDoubleClick(team);
    // Eleven columns: the name and specification give up room so the figures all show.
    cols[kName].narrowable(10);
    cols[kSpec].narrowable(10);
    build(std::move(cols));
    grid_->setColumnWidth(kName, 180);
    resize(1180, 560);
}

QString OpeningSummaryScreen::fileName(const Period& p) const { return p.summaryFile(); }

bool OpeningSummaryScreen::fill(const Period& p) {
    // A second period accepted only changes where "结束" writes: the rows typed stay.
    if (accepted_) return true;
    QString e;
    if (!resumed(p) && !loadOpeningSummary(*work_, *codes_, shell::session().appDir.data(), p, &e)) return failed(e);
    auto* green = new GreenDelegate(grid_);
    grid_->setItemDelegateForColumn(kName, green);
    grid_->setItemDelegateForColumn(kSpec, green);
    return true;
}

void OpeningSummaryScreen::finish() {
    const auto p = boxes_->period();
    if (!accepted_ || !p) {
        if (!accepted_) {
            closeScreen();
            return;
        }
        ui::say(QStringLiteral("年份或月份不正确，请重新输入"));
        ui::sendFocus(boxes_->yearBox());
        return;
    }
    markRowsWithoutQuantity(*work_);
    if (saveOver(p->summaryFile())) closeScreen();
}

void OpeningSummaryScreen::releaseTables() { teams_.reset(); }

void OpeningSummaryScreen::openTeamPick(int row) {
    if (row < 0 || !grid_->isEnabled()) return;
    auto* p = new master::TeamPickList(*teams_, callerLine(row, kTeam));
    p->setWindowTitle(QStringLiteral("施工单位帮助"));
    connect(p, &ui::PickList::ended, this, [this, row] { grid_->sendCursor(row, kTeam, true); });
    p->open();
}

namespace {
const shell::BarRegistration balanceBar{"period.openingBalance", [] { return new OpeningBalanceScreen; }};
const shell::BarRegistration summaryBar{"period.openingSummary", [] { return new OpeningSummaryScreen; }};
} // namespace

} // namespace tess::period
