#include "prices/screens/pricescreens.h"

#include "master/screens/quickadd.h"
#include "prices/budget.h"
#include "prices/differences.h"
#include "queries/layouts.h"
#include "queries/screens/exportrun.h"
#include "shell/menu.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "ui/entrygrid.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::prices {

namespace {

const QString kCodeField = QStringLiteral("材料编号");

QPushButton* button(QWidget* parent, const char* name, const char* text, const char* tip = nullptr) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    if (tip) b->setToolTip(QString::fromUtf8(tip));
    return b;
}

QLabel* heading(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("headingLabel"));
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    l->setFont(f);
    return l;
}

bool isOnward(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab;
}

// Enter and Tab in `column` go one row down in the same column, adding a row below the last.
void downInColumn(ui::EntryGrid* grid, int row, int column) {
    const auto& shown = grid->shownRows();
    const int at = grid->rowView()->viewRow(row);
    if (at >= 0 && at + 1 < int(shown.size())) {
        grid->sendCursor(shown[std::size_t(at + 1)], column);
        return;
    }
    QTimer::singleShot(0, grid, [grid, column] {
        const int added = grid->appendRow(-2);
        grid->sendCursor(added, column, true);
    });
}

} // namespace

// --- budget unit prices

BudgetPriceScreen* BudgetPriceScreen::make() {
    const AppDir& dir = shell::session().appDir;
    QString e;
    auto ysdj = Table::open(catalogue::pathOf(dir, u"ysdj"), OpenMode::Exclusive, &e);
    auto kmdmku = ysdj ? Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::Shared, &e) : std::nullopt;
    if (!kmdmku) {
        ui::say(e);
        return nullptr;
    }
    if (!seedBudgetPrices(*ysdj, *kmdmku, &e) && !e.isEmpty()) {
        ui::say(e);
        return nullptr;
    }
    return new BudgetPriceScreen(std::move(*ysdj), std::move(*kmdmku));
}

BudgetPriceScreen::BudgetPriceScreen(Table ysdj, Table kmdmku)
    : ui::Screen(QStringLiteral("材料编号")), ysdj_(std::move(ysdj)), kmdmku_(std::move(kmdmku)) {
    setObjectName(QStringLiteral("budgetPriceScreen"));
    const Table& k = *kmdmku_;
    auto look = [&k](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), k, kCodeField, QString::fromUtf8(field), kCodeField)
            .skipped();
    };
    grid_ = new ui::EntryGrid(&*ysdj_, {ui::Column(kCodeField, kCodeField).digits(7), look("材料名称", "材料名称"),
                                        look("规格型号", "规格"), look("单位", "单位"), look("简码", "JM"),
                                        ui::Column(QStringLiteral("预算单价"), QStringLiteral("dj"))},
                              this);
    grid_->setObjectName(QStringLiteral("priceGrid"));
    grid_->setAppendAllowed(true);
    grid_->setColumnWidth(kName, 200);
    grid_->setColumnWidth(kSpec, 140);

    grid_->onLeave = [this](int fromRow, int fromCol, int toRow, int toCol) {
        // Moving on to the right of the code passes the name: the material is looked up.
        if (fromCol == kCode && toRow == fromRow && toCol > kCode && !checkCode(fromRow)) return;
    };
    grid_->onArrive = [this](int row, int col) {
        if (col == kName) {
            if (checkCode(row)) grid_->sendCursor(row, kPrice);
        } else if (col > kName && col < kPrice) {
            grid_->sendCursor(row, kPrice);
        }
    };
    grid_->onKey = [this](int row, int col, QKeyEvent* k) {
        if (col != kPrice || !isOnward(k) || k->modifiers() & Qt::ShiftModifier) return false;
        downInColumn(grid_, row, kPrice);
        return true;
    };

    display_ = new ui::DisplayModeBox(grid_, ui::DisplayModeBox::HeadingItem, this);
    connect(display_, &QComboBox::activated, this, [this](int i) {
        if (i == 0) return; // "显示方式" changes nothing
        grid_->goFirst();
        grid_->setFocus(Qt::OtherFocusReason);
    });
    auto* insert = button(this, "insertButton", "插入");
    auto* del = button(this, "deleteButton", "删除", "只做删除标记，退出时一并彻底删除！");
    auto* restore = button(this, "restoreButton", "恢复", "恢复当前记录删除标记");
    auto* end = button(this, "endButton", "结束", "结束操作退出");

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 12);
    lay->addWidget(heading(this, QStringLiteral("输入修改材料预算单价")));
    lay->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {insert, del, restore, end}) row->addWidget(b);
    row->addSpacing(20);
    row->addWidget(display_);
    row->addStretch();
    lay->addLayout(row);
    resize(860, 540);

    connect(insert, &QPushButton::clicked, this, [this] {
        grid_->setDisplayMode(ui::DisplayMode::Kept);
        display_->showMode(ui::DisplayMode::Kept);
        const int r = grid_->appendRow(-1);
        grid_->setCurrent(r, kCode);
        grid_->setFocus(Qt::OtherFocusReason);
    });
    connect(del, &QPushButton::clicked, this, [this] {
        if (grid_->currentRow() < 0) return;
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

BudgetPriceScreen::~BudgetPriceScreen() {
    delete grid_;
    grid_ = nullptr;
}

bool BudgetPriceScreen::checkCode(int row) {
    if (isClosing() || row < 0 || row >= ysdj_->rowCount()) return false;
    const QString text = ysdj_->text(row, kCodeField);
    if (kmdmku_->findFirst(kmdmku_->fieldIndex(kCodeField), text.trimmed()) >= 0) return true;
    if (text.trimmed().isEmpty()) {
        // No code to add under: the row waits for one.
        grid_->sendCursor(row, kCode, true);
        return false;
    }
    const Answer a = ui::say(QStringLiteral("材料编号：") + text + QStringLiteral("材料编码库中不存在，需要添加吗？"),
                             BoxKind::YesNoDefaultNo);
    grid_->sendCursor(row, kCode, true);
    if (a == Answer::Yes) openQuickAdd(row);
    return false;
}

void BudgetPriceScreen::openQuickAdd(int row) {
    master::CallerLine line;
    line.over = this;
    line.lines = &*ysdj_;
    line.row = row;
    line.goToRow = [this](int r) { grid_->sendCursor(r, kCode, true); };
    auto* q = new master::MaterialQuickAdd(master::MaterialQuickAdd::BudgetPrice, *kmdmku_, line);
    q->onClosed = [this, row] {
        grid_->rowChanged(row);
        grid_->sendCursor(row, kCode, true);
    };
    q->open();
}

void BudgetPriceScreen::end() {
    if (isClosing()) return;
    grid_->refresh(); // an edit still open in a cell is written first
    QString e;
    if (!purgeBudgetPrices(*ysdj_, grid_->shownRows(), &e) || !ysdj_->save(&e)) {
        grid_->refresh();
        ui::say(e);
        return;
    }
    closeScreen();
}

void BudgetPriceScreen::closeTables() {
    delete grid_;
    grid_ = nullptr;
    ysdj_.reset();
    kmdmku_.reset();
}

// --- price difference statistics

namespace {

Table openOrBlank(QStringView name, OpenMode mode) {
    QString e;
    if (auto t = Table::open(catalogue::pathOf(shell::session().appDir, name), mode, &e)) return std::move(*t);
    ui::say(e);
    return Table(catalogue::find(name)->fields);
}

void emptyAndSave(Table& t) {
    QString e;
    if (t.zap(&e) && !t.path().isEmpty()) t.save(&e);
}

} // namespace

PriceDifferenceScreen::PriceDifferenceScreen(QWidget* parent)
    : ui::QueryScreen(QStringLiteral("材料差价统计"), parent) {
    setObjectName(QStringLiteral("priceDifferenceScreen"));
    setTitle(QStringLiteral("实际与投标预算材料差价"));
    clyscj_ = openOrBlank(u"clyscj", OpenMode::Exclusive);
    emptyAndSave(clyscj_);
    ysdj_ = openOrBlank(u"ysdj", OpenMode::ReadOnly);
    kmdmku_ = openOrBlank(u"kmdmku", OpenMode::ReadOnly);

    auto* note = new QLabel(
        QStringLiteral("金额为负数：预算材料费比实际材料费大，节省资金；为正：实际材料费超出预算材料费。"), this);
    note->setObjectName(QStringLiteral("noteLabel"));
    ui::YearMonthBoxes* boxes = addPeriodBoxes();
    addToTopRow(note);

    auto look = [this](const char* heading, const char* field) {
        return ui::Column::lookup(QString::fromUtf8(heading), kmdmku_, kCodeField, QString::fromUtf8(field),
                                  kCodeField);
    };
    auto figure = [](const char* heading, const char* field) {
        return ui::Column(QString::fromUtf8(heading), QString::fromUtf8(field)).blankZeros();
    };
    ui::TableGrid* g =
        setGrid(&clyscj_, {ui::Column(kCodeField, kCodeField), look("材料名称", "材料名称"), look("规格型号", "规格"),
                           look("单位", "单位"), figure("本月收入数量", "bysrsl"), figure("本月收入金额", "bysrje"),
                           figure("本月材料差价", "byclcj"), figure("累计收入数量", "ljsrsl"),
                           figure("累计收入金额", "ljsrje"), figure("累计材料差价", "ljclcj")});
    g->setColumnWidth(1, 150);
    g->setColumnWidth(2, 110);
    g->setColumnWidth(3, 50);
    // All ten columns in sight, the cumulative difference included, without scrolling.
    for (int c = 4; c <= 9; ++c) g->setColumnWidth(c, 120);
    resize(1240, 620);

    // The computation runs after the leave, never inside the focus change.
    connect(boxes, &ui::YearMonthBoxes::periodAccepted, this,
            [this] { QTimer::singleShot(0, this, [this] { compute(); }); });
    // A month outside 1 to 12 is used as typed: it finds no file and says so.
    ui::onLeave(boxes->monthBox(), [this, boxes] {
        if (!boxes->period() && Period::yearValue(boxes->yearText()) >= 2000)
            QTimer::singleShot(0, this, [this] { compute(); });
    });
    connect(boxes, &ui::YearMonthBoxes::escapePressed, this, &Screen::closeScreen);
    connect(this, &QueryScreen::exportRequested, this, &PriceDifferenceScreen::exportShown);
}

void PriceDifferenceScreen::compute() {
    if (isClosing()) return;
    ui::YearMonthBoxes* boxes = periodBoxes();
    const Outcome o = monthDifferences(shell::session().appDir, boxes->yearText(), boxes->monthText(), ysdj_, clyscj_,
                                       ui::messages());
    if (o == Outcome::Missing)
        emptyAndSave(clyscj_);
    else if (o == Outcome::Done) {
        QString e;
        if (!clyscj_.path().isEmpty() && !clyscj_.save(&e)) ui::say(e);
    }
    grid()->refresh();
    grid()->goFirst();
    ui::sendFocus(o == Outcome::Done ? static_cast<QWidget*>(grid()) : boxes->yearBox());
}

void PriceDifferenceScreen::exportShown() {
    QString e;
    auto layout =
        queries::bindLayout(queries::Layout::PriceDifferences, clyscj_, {{QStringLiteral("kmdmku"), &kmdmku_}}, &e);
    if (!layout) {
        ui::say(e, BoxKind::PlainOk);
        return;
    }
    queries::runExport(*layout, clyscj_, grid()->shownRows(), this);
}

void PriceDifferenceScreen::closeTables() {
    emptyAndSave(clyscj_);
    clyscj_ = Table(clyscj_.fieldDefs());
    if (grid()) grid()->tableModel()->tableChanged();
}

namespace {
const shell::BarRegistration budgetBar{"prices.budget", [] { return BudgetPriceScreen::make(); }};
const shell::BarRegistration differencesBar{"prices.differences", [] { return new PriceDifferenceScreen; }};
} // namespace

} // namespace tess::prices
