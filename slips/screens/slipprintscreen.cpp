// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/screens/slipprintscreen.h"

#include "platform/report/preview.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::slips {

// Lets the user choose a year, a month and a slip number, then previews or prints that slip.
// Leaving the month box loads the month's lines into wzku_ and drops whatever slip was prepared
// before; leaving the slip box prepares the slip from those lines into slip_. makeReport()
// prepares again when the box no longer matches the number last prepared, then builds the report
// from the lines, the materials and slip_. The month therefore has to be loaded before a slip can
// be prepared.
SlipPrintScreen::SlipPrintScreen(QWidget* parent)
    : ui::ReportScreen(QStringLiteral("打印料单"), parent), dir_(shell::session().appDir),
      wzku_(catalogue::blank(u"wzku")), kmdmku_(catalogue::blank(u"kmdmku")) {
    setObjectName(QStringLiteral("slipPrint"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    auto* row = new QHBoxLayout;
    boxes_ = new ui::YearMonthBoxes(this);
    slipBox_ = new QLineEdit(this);
    slipBox_->setObjectName(QStringLiteral("slipBox"));
    slipBox_->setMaxLength(6);
    slipBox_->setFixedWidth(90);
    ui::enterMovesOn(slipBox_);
    row->addStretch();
    row->addWidget(boxes_);
    auto* slipLabel = new QLabel(QStringLiteral("料单号"), this);
    slipLabel->setObjectName(QStringLiteral("slipLabel"));
    row->addWidget(slipLabel);
    row->addWidget(slipBox_);
    row->addStretch();
    lay->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The slots are inherited members; a pointer to a base member converts to the derived type, so
    // one field type holds them all.
    const struct {
        const char* text;
        const char* name;
        void (SlipPrintScreen::*slot)();
    } list[] = {{"预览", "previewButton", &SlipPrintScreen::preview},
                {"打印", "printButton", &SlipPrintScreen::print},
                {"退出", "endButton", &SlipPrintScreen::closeScreen}};
    for (const auto& b : list) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QString::fromUtf8(b.name));
        button->setMinimumWidth(90);
        connect(button, &QPushButton::clicked, this, b.slot);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    lay->addLayout(buttons);
    setFocusProxy(boxes_->yearBox());

    // The month box saves vyf itself; leaving it also reloads the month's lines.
    ui::onLeave(boxes_->monthBox(), [this] { loadMonth(); });
    ui::onLeave(slipBox_, [this] { prepare(); });
}

SlipPrintScreen::~SlipPrintScreen() = default;

// The prepared slip is dropped even when loading fails, so a slip of the former month cannot count
// as prepared for the new one.
void SlipPrintScreen::loadMonth() {
    QString error;
    if (!loadSlipMonth(dir_, boxes_->yearText(), boxes_->monthText(), wzku_, &error)) ui::say(error);
    slip_ = SlipPrint();
    prepared_ = false;
}

void SlipPrintScreen::prepare() {
    QString error;
    if (!prepareSlip(wzku_, slipBox_->text(), &slip_, &shell::session().dyldyh, &error)) {
        ui::say(error);
        return;
    }
    // The number is recorded only on success. After a failure the box still differs from it, or
    // prepared_ is still false, and makeReport() tries again.
    preparedText_ = slipBox_->text();
    prepared_ = true;
}

std::unique_ptr<report::Report> SlipPrintScreen::makeReport(QString* warning, QString* error) {
    if (!prepared_ || preparedText_ != slipBox_->text()) prepare();
    // Materials are read afresh for each report. If the table cannot be opened, the copy held so
    // far is used and the message is cleared below, so the report is still built.
    if (auto t = Table::open(catalogue::pathOf(dir_, u"kmdmku"), OpenMode::ReadOnly, error)) kmdmku_ = std::move(*t);
    error->clear();
    return slipReport(dir_.root(), shell::session().vdwmc, wzku_, kmdmku_, slip_, preparedText_,
                      slipPeriodText(boxes_->yearText(), boxes_->monthText()), shell::session().dyldyh, warning, error);
}

void SlipPrintScreen::closeTables() { wzku_.zap(nullptr); }

namespace {
const shell::BarRegistration slipPrintBar{"slips.print", [] { return new SlipPrintScreen; }};
} // namespace

} // namespace tess::slips
