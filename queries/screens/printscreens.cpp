// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/printscreens.h"

#include "platform/report/preview.h"
#include "queries/ledger.h"
#include "queries/printing.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "ui/formkit.h"
#include "ui/readtable.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/tablegrid.h"
#include "ui/yearmonthboxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tess::queries {

namespace {

// Used on print_ alone, which lives in memory, so no error text is asked for.
void empty(Table& t) { t.zap(nullptr); }

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    return l;
}

} // namespace

// --- the frame every print screen shares

PrintScreen::PrintScreen(const QString& caption, QWidget* parent, const char16_t* printTable)
    : ui::ReportScreen(caption, parent), dir_(shell::session().appDir), kmdmku_(catalogue::blank(u"kmdmku")),
      print_(printTable ? catalogue::blank(printTable) : Table()) {}

// Only the scratch rows go. kmdmku_ may stay as it is, since makeReport replaces it before the
// next report.
void PrintScreen::closeTables() { empty(print_); }

PrintScreen::~PrintScreen() = default;

// The folder is the copy taken when the screen was built, while vdwmc is read from the session
// afresh for each report.
printing::Common PrintScreen::common() const { return {dir_.root(), shell::session().vdwmc}; }

void PrintScreen::addButtons(QBoxLayout* into, const QString& previewText, const QString& printText,
                             const QString& endText) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The texts are held by reference, which works because the array lives no longer than the call
    // whose arguments they are.
    const struct {
        const QString& text;
        const char* name;
        // A member pointer in each entry lets one loop connect all three buttons to slots the
        // screen inherits.
        void (PrintScreen::*slot)();
    } buttons[] = {{previewText, "previewButton", &PrintScreen::preview},
                   {printText, "printButton", &PrintScreen::print},
                   {endText, "endButton", &PrintScreen::closeScreen}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        // The whole-ledger screen finds its preview button by this name after calling addButtons.
        button->setObjectName(QString::fromUtf8(b.name));
        button->setMinimumWidth(90);
        connect(button, &QPushButton::clicked, this, b.slot);
        row->addWidget(button);
    }
    row->addStretch();
    into->addLayout(row);
}

// The layout is installed on the screen itself, and a widget takes only one, so a constructor
// calls this once and before adding any row.
QVBoxLayout* PrintScreen::addFormLayout() {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    return lay;
}

// The stretch on either side takes up the spare width equally, which keeps the row in the middle
// when the window grows.
void PrintScreen::addCentredRow(QBoxLayout* into, std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    into->addLayout(row);
}

void PrintScreen::noteBuilt(const ui::YearMonthBoxes* boxes) {
    built_ = true;
    builtYear_ = boxes->yearText();
    builtMonth_ = boxes->monthText();
}

QString PrintScreen::builtYear(const ui::YearMonthBoxes* boxes) const {
    return built_ ? builtYear_ : boxes->yearText();
}
QString PrintScreen::builtMonth(const ui::YearMonthBoxes* boxes) const {
    return built_ ? builtMonth_ : boxes->monthText();
}

printing::ReportPtr PrintScreen::makeReport(QString* warning, QString* error) {
    // The code table as it is now: a material added meanwhile prints with its name.
    kmdmku_ = ui::readTable(dir_, u"kmdmku", ui::Unreadable::Say);
    return buildReport(warning, error);
}

// --- one material's ledger

MaterialLedgerPrintScreen::MaterialLedgerPrintScreen(QWidget* parent)
    : PrintScreen(QStringLiteral("打印明细帐"), parent, u"dymxzku") {
    setObjectName(QStringLiteral("materialLedgerPrint"));
    auto* lay = addFormLayout();
    boxes_ = new ui::YearMonthBoxes(this);
    code_ = ui::formBox(this, "codeBox", 7, ui::BoxWidth::pixels(98));
    start_ = ui::formBox(this, "startPageBox", 4, ui::BoxWidth::pixels(60));
    start_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), start_));
    start_->setText(QStringLiteral("1"));
    addCentredRow(lay, {label(this, "inputLabel", QStringLiteral("输入")), boxes_,
                        label(this, "codeLabel", QStringLiteral("材料编号")), code_});
    addCentredRow(lay, {label(this, "startPageLabel", QStringLiteral("起始页号")), start_});
    addButtons(lay, QStringLiteral("预 览"), QStringLiteral("打 印 "), QStringLiteral("结 束"));
    setFocusProxy(boxes_->yearBox());

    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this] {
        if (printing::checkLedgerFiles(dir_, boxes_->yearText(), boxes_->monthText(), ui::messages()) ==
            printing::Outcome::Stopped)
            ui::sendFocus(boxes_->yearBox());
    });
    ui::onLeave(code_, [this] {
        if (printing::buildMaterialLedger(dir_, boxes_->yearText(), boxes_->monthText(), code_->text(), print_,
                                          ui::messages()) == printing::Outcome::Built)
            noteBuilt(boxes_);
    });
    ui::onLeave(start_, [this] {
        yh_ = std::max(0, int(textValue(start_->text()).rescaled(0).value_or(Decimal()).units()) - 1);
    });
}

printing::ReportPtr MaterialLedgerPrintScreen::buildReport(QString* warning, QString* error) {
    return printing::ledgerReport(common(), print_, kmdmku_, builtYear(boxes_), builtMonth(boxes_), yh_, warning,
                                  error);
}

// --- every material's ledger

WholeLedgerPrintScreen::WholeLedgerPrintScreen(QWidget* parent)
    : PrintScreen(QStringLiteral("打印明细帐"), parent, u"dymxzku") {
    setObjectName(QStringLiteral("wholeLedgerPrint"));
    auto* lay = addFormLayout();
    status_ = new QLabel(QStringLiteral("输入打印的年份、月份"), this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setMinimumWidth(360);
    lay->addWidget(status_);
    boxes_ = new ui::YearMonthBoxes(this);
    addCentredRow(lay, {boxes_});
    addButtons(lay, QStringLiteral("预 览"), QStringLiteral("打  印 "), QStringLiteral("结 束"));
    previewButton_ = findChild<QPushButton*>(QStringLiteral("previewButton"));
    setFocusProxy(boxes_->yearBox());

    ui::onEnter(boxes_->yearBox(), [this] { status_->setText(QStringLiteral("输入要打印的年份、月份...")); });
    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this] {
        const QString year = boxes_->yearText(), month = boxes_->monthText();
        if (printing::checkLedgerFiles(dir_, year, month, ui::messages()) == printing::Outcome::Stopped) {
            ui::sendFocus(boxes_->yearBox());
            return;
        }
        ui::StatusLineMessages sink(ui::messages(), status_, ui::StatusLineMessages::Status::LineOnly);
        if (printing::buildWholeLedger(dir_, year, month, print_, sink) == printing::Outcome::Built) {
            noteBuilt(boxes_);
            ui::sendFocus(previewButton_);
        }
    });
}

printing::ReportPtr WholeLedgerPrintScreen::buildReport(QString* warning, QString* error) {
    // The whole ledger always starts at page 1.
    return printing::ledgerReport(common(), print_, kmdmku_, builtYear(boxes_), builtMonth(boxes_), 0, warning, error);
}

// --- summary ledger

SummaryPrintScreen::SummaryPrintScreen(QWidget* parent)
    : PrintScreen(QStringLiteral("打印物资材料汇总台帐"), parent, u"yeku") {
    setObjectName(QStringLiteral("summaryPrint"));
    auto* lay = addFormLayout();
    boxes_ = new ui::YearMonthBoxes(this);
    addCentredRow(lay, {label(this, "inputLabel", QStringLiteral("输入")), boxes_});
    addButtons(lay, QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束"));
    setFocusProxy(boxes_->yearBox());
    connect(boxes_, &ui::YearMonthBoxes::periodAccepted, this, [this] {
        if (printing::buildSummaryLedger(dir_, boxes_->yearText(), boxes_->monthText(), print_, ui::messages()) ==
            printing::Outcome::Built)
            noteBuilt(boxes_);
    });
}

printing::ReportPtr SummaryPrintScreen::buildReport(QString* warning, QString* error) {
    return printing::summaryReport(common(), print_, kmdmku_,
                                   printing::summaryTitle(builtYear(boxes_), builtMonth(boxes_)), warning, error);
}

// --- team usage

TeamUsagePrintScreen::TeamUsagePrintScreen(QWidget* parent)
    : PrintScreen(QStringLiteral("队伍领用材料报表"), parent, u"hzku") {
    setObjectName(QStringLiteral("teamUsagePrint"));
    auto* lay = addFormLayout();
    boxes_ = new ui::YearMonthBoxes(this);
    team_ = ui::formBox(this, "teamBox", 2, ui::BoxWidth::pixels(60));
    addCentredRow(lay, {boxes_, label(this, "teamLabel", QStringLiteral("队伍编号")), team_});
    addButtons(lay, QStringLiteral("预览"), QStringLiteral("打印 "), QStringLiteral("结束"));
    setFocusProxy(boxes_->yearBox());

    ui::onEnter(team_, [this] {
        const int m = Period::monthValue(boxes_->monthText());
        if (m < 1 || m > 12) ui::sendFocus(boxes_->monthBox());
    });
    ui::onLeave(team_, [this] {
        teamText_ = team_->text();
        const printing::Outcome o = printing::buildTeamUsage(dir_, boxes_->yearText(), boxes_->monthText(), teamText_,
                                                             print_, &teamName_, ui::messages());
        if (o == printing::Outcome::Stopped) ui::sendFocus(boxes_->yearBox());
        if (o == printing::Outcome::Built) noteBuilt(boxes_);
    });
}

printing::ReportPtr TeamUsagePrintScreen::buildReport(QString* warning, QString* error) {
    return printing::teamUsageReport(common(), print_, kmdmku_,
                                     printing::teamUsageTitle(builtYear(boxes_), builtMonth(boxes_), teamName_),
                                     teamText_, warning, error);
}

// --- code lists

CodeListPrintScreen::CodeListPrintScreen(Kind kind, QWidget* parent)
    : PrintScreen(kind == Kind::Materials ? QStringLiteral("打印材料编号") : QStringLiteral("打印队伍编号"), parent),
      kind_(kind) {
    const bool materials = kind == Kind::Materials;
    setObjectName(materials ? QStringLiteral("materialCodesPrint") : QStringLiteral("teamCodesPrint"));
    table_ = ui::readTable(dir_, materials ? u"kmdmku" : u"sgdwku", ui::Unreadable::Say);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(materials ? QStringLiteral("材料编号信息") : QStringLiteral("队伍编号信息"), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto col = [](const char* field) {
        return ui::Column(QString::fromUtf8(field), QString::fromUtf8(field)).readOnly();
    };
    std::vector<ui::Column> cols =
        materials ? std::vector<ui::Column>{col("材料编号"), col("材料名称"), col("规格"), col("单位")}
                  : std::vector<ui::Column>{col("队伍编号"), col("队伍名称")};
    grid_ = new ui::TableGrid(&table_, cols, this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setRowHeights(25);
    grid_->setColumnWidth(0, 90);
    grid_->setColumnWidth(1, materials ? 220 : 320);
    if (materials) {
        grid_->setColumnWidth(2, 170);
        grid_->setColumnWidth(3, 70);
    }
    grid_->setMinimumSize(materials ? 620 : 480, 380);
    lay->addWidget(grid_);
    addButtons(lay, QStringLiteral("预览"), QStringLiteral("打印"), QStringLiteral("结束"));
    setFocusProxy(grid_);
}

printing::ReportPtr CodeListPrintScreen::buildReport(QString* warning, QString* error) {
    return kind_ == Kind::Materials ? printing::materialCodesReport(common(), table_, warning, error)
                                    : printing::teamCodesReport(common(), table_, warning, error);
}

namespace {
const shell::BarRegistration ledgerChosenBar{"queries.printLedger.chosen",
                                             [] { return new MaterialLedgerPrintScreen; }};
const shell::BarRegistration ledgerAllBar{"queries.printLedger.all", [] { return new WholeLedgerPrintScreen; }};
const shell::BarRegistration summaryBar{"queries.printSummary", [] { return new SummaryPrintScreen; }};
const shell::BarRegistration teamUsageBar{"queries.printTeamUsage", [] { return new TeamUsagePrintScreen; }};
const shell::BarRegistration materialsBar{"queries.printMaterials",
                                          [] { return new CodeListPrintScreen(CodeListPrintScreen::Kind::Materials); }};
const shell::BarRegistration teamsBar{"queries.printTeams",
                                      [] { return new CodeListPrintScreen(CodeListPrintScreen::Kind::Teams); }};
} // namespace

} // namespace tess::queries
