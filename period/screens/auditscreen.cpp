// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/screens/auditscreen.h"

#include "ops/operation.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::period {

namespace {

// Lets the clerk run the declared audit from a window and read its findings in a table. Enter in
// the year box or the start button leads to run(), which passes the year to the operation's step
// and takes the report it leaves in the job. showReport() then fills the table, the closing lines
// and the status line, and moves the focus to where the clerk goes on. The widgets are built once
// in the constructor and refilled by each run that yields a report.
const QString kFirstStatus =
    QStringLiteral("输入要核对的年份（不填则核对所有年份），按回车开始；核对只读数据，不作任何修改。按ESC 退出");

} // namespace

AuditScreen::AuditScreen(QWidget* parent) : ui::Screen(QStringLiteral("数据核对"), parent) {
    setObjectName(QStringLiteral("auditScreen"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ui::makeHeading(this, QStringLiteral("按料单重新计算各月并与存储的数字核对")));

    auto* row = new QHBoxLayout;
    year_ = ui::digitBox(this, "yearBox", 4, 4);
    auto* runButton = ui::makeButton(this, "runButton", QStringLiteral("开始核对"));
    auto* endButton = ui::makeButton(this, "endButton", QStringLiteral("结束"), QStringLiteral("结束操作退出"));
    row->addStretch();
    row->addWidget(ui::makeLabel(this, "yearLabel", QStringLiteral("核对年份")));
    row->addWidget(year_);
    row->addWidget(ui::makeLabel(this, "allYearsLabel", QStringLiteral("年（不填为全部）")));
    row->addSpacing(16);
    row->addWidget(runButton);
    row->addWidget(endButton);
    row->addStretch();
    lay->addLayout(row);

    status_ = ui::makeLabel(this, "statusLine", kFirstStatus);
    status_->setAlignment(Qt::AlignCenter);
    lay->addWidget(status_);

    list_ = new QTableWidget(0, 9, this);
    list_->setObjectName(QStringLiteral("findingList"));
    // The order must match `cells` in showReport(), which also picks columns by number: 5 to 7 are
    // the figures, 8 the explanation.
    list_->setHorizontalHeaderLabels({QStringLiteral("年月"), QStringLiteral("文件"), QStringLiteral("材料编号"),
                                      QStringLiteral("材料名称"), QStringLiteral("项目"), QStringLiteral("存储值"),
                                      QStringLiteral("应为"), QStringLiteral("差额"), QStringLiteral("说明")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are read whole: Tab goes on to the year box and the buttons.
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(8, QHeaderView::Stretch);
    list_->setMinimumSize(900, 340);
    lay->addWidget(list_, 1);

    closing_ = ui::makeLabel(this, "closingLine", {});
    // Lets the clerk mark the notes and closing lines with the mouse to copy them.
    closing_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the notes and the closing lines, so the window need not grow after a run.
    closing_->setMinimumHeight(closing_->fontMetrics().lineSpacing() * 6);
    closing_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lay->addWidget(closing_);

    connect(year_, &QLineEdit::returnPressed, this, [this] { run(); });
    connect(runButton, &QPushButton::clicked, this, [this] { run(); });
    connect(endButton, &QPushButton::clicked, this, &AuditScreen::closeScreen);
    // Giving the screen the focus puts the cursor in the year box.
    setFocusProxy(year_);
    setClosesOnEscape(true);
}

bool AuditScreen::run() {
    // `running_` turns away a second Enter or click that arrives while runStep() is still at work.
    if (running_ || isClosing()) return false;
    // The declared audit, its status line shown here; the report comes back for the list.
    ops::Job j;
    j.dir = shell::session().appDir;
    // The job holds only a pointer to `said`, so it has to stay in scope until runStep() returns.
    ui::StatusLineMessages said(ui::messages(), status_, ui::StatusLineMessages::Status::LineOnly);
    j.messages = &said;
    // The text goes in unchecked, empty included; accepting or refusing it is left to the step.
    j.values.insert(QStringLiteral("year"), year_->text());
    running_ = true;
    ops::runStep(*ops::find(QStringLiteral("maintenance.audit")), QStringLiteral("year"), j);
    running_ = false;
    // The pointer form of any_cast gives null instead of throwing when no AuditReport was left.
    // The result points into `j`, so it must be used before run() returns.
    const auto* report = std::any_cast<AuditReport>(&j.prepared);
    if (!report) {
        // The year was refused.
        ui::sendFocus(year_);
        return false;
    }
    showReport(*report);
    return true;
}

void AuditScreen::showReport(const AuditReport& report) {
    list_->clearSelection();
    // Rows left from a longer earlier run go here: after 12 findings, a run with 3 drops rows 3 to
    // 11. The remaining cells are replaced by setItem(), which deletes the old items.
    list_->setRowCount(int(report.findings.size()));
    for (int r = 0; r < int(report.findings.size()); ++r) {
        const AuditFinding& f = report.findings[std::size_t(r)];
        const QString month = QStringLiteral("%1年%2月").arg(f.period.year).arg(f.period.month);
        // A finding that could not be checked says so in the item column, in place of `f.item`.
        const QStringList cells = {
            month,    f.file,    f.code,       f.name,  f.unchecked ? QStringLiteral("无法核对") : f.item,
            f.stored, f.derived, f.difference, f.detail};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 5 && c <= 7) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 8) item->setToolTip(f.line());
            list_->setItem(r, c, item);
        }
    }
    // Stops before column 8, which stretches over the remaining width.
    for (int c = 0; c < 8; ++c) list_->resizeColumnToContents(c);
    closing_->setText((report.notes + report.closing()).join(QLatin1Char('\n')));
    // The number counts rows, so findings marked as unchecked are included.
    status_->setText(report.clean() ? QStringLiteral("核对完毕，未发现不符")
                                    : QStringLiteral("核对完毕，共 %1 项，见下表").arg(report.findings.size()));
    if (report.clean()) {
        ui::sendFocus(year_);
    } else {
        // Makes the first finding current, so the arrow keys start from there once the list has
        // the focus.
        list_->setCurrentCell(0, 0);
        ui::sendFocus(list_);
    }
}

namespace {
// The name is the one run() looks up. The screen is built only when the lambda is called, because
// a widget cannot be created during static initialization, before the application object exists.
const shell::BarRegistration auditBar{"maintenance.audit", [] { return new AuditScreen; }};
} // namespace

} // namespace tess::period
