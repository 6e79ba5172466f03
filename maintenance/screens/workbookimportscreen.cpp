// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/screens/workbookimportscreen.h"

#include "shell/menu.h"
#include "shell/session.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/sessionhooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::maintenance {

namespace {

// Imports slips or opening balances from a workbook in two steps: a preview that plans the import,
// and a commit that writes exactly that plan. preview() reads the boxes and the clerk's column
// choices, has the plan made, and showPlan() turns it into drop-downs, sample rows and a list of
// refused rows. Changing a drop-down previews again. plan_ is what both steps share; planned_ says
// whether its headings still belong to the file named, and the import button is enabled only for a
// plan with rows and no refusals.
const AppDir& appDir() { return shell::session().appDir; }

// The preview's first rows.
constexpr int kShownRows = 20;

QString captionOf(ImportKind kind) {
    return kind == ImportKind::Slips ? QStringLiteral("从工作簿导入料单") : QStringLiteral("从工作簿导入期初余额");
}

} // namespace

WorkbookImportScreen::WorkbookImportScreen(ImportKind kind, QWidget* parent)
    : ui::Screen(captionOf(kind), parent), kind_(kind) {
    setObjectName(kind == ImportKind::Slips ? QStringLiteral("importSlipsScreen")
                                            : QStringLiteral("importOpeningScreen"));
    chooseFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择要导入的工作簿"), folder,
                                            QStringLiteral("工作簿 (*.xlsx *.xls *.csv);;所有文件 (*)"));
    };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 14);
    lay->setSpacing(10);
    lay->addWidget(ui::makeHeading(this, captionOf(kind)));

    auto* top = new QHBoxLayout;
    file_ = ui::makeBox(this, "fileBox", 4096);
    file_->setMinimumWidth(360);
    auto* choose = ui::makeButton(this, "chooseButton", QStringLiteral("选择文件…"));
    // Year and month start from the saved period and are remembered again when the clerk leaves
    // each box.
    const auto [savedYear, savedMonth] = ui::savedPeriod();
    year_ = ui::digitBox(this, "yearBox", 4, 5);
    year_->setText(savedYear);
    month_ = ui::digitBox(this, "monthBox", 2, 3);
    month_->setText(savedMonth);
    top->addWidget(ui::makeLabel(this, "fileLabel", QStringLiteral("工作簿")));
    top->addWidget(file_, 1);
    top->addWidget(choose);
    top->addSpacing(16);
    top->addWidget(year_);
    top->addWidget(ui::makeLabel(this, "yearLabel", QStringLiteral("年")));
    top->addWidget(month_);
    top->addWidget(ui::makeLabel(this, "monthLabel", QStringLiteral("月")));
    lay->addLayout(top);

    auto* options = new QHBoxLayout;
    addCodes_ = new QCheckBox(QStringLiteral("材料编号库中没有的编号，按表中的名称、规格、单位增加(&N)"), this);
    addCodes_->setObjectName(QStringLiteral("addCodesBox"));
    previewButton_ = ui::makeButton(this, "previewButton", QStringLiteral("预览"));
    options->addWidget(addCodes_);
    options->addStretch();
    options->addWidget(previewButton_);
    lay->addLayout(options);

    lay->addWidget(ui::makeLabel(this, "columnsLabel", QStringLiteral("各列导入为（可改）：")));
    columns_ = new QTableWidget(1, 0, this);
    columns_->setObjectName(QStringLiteral("columnGrid"));
    columns_->verticalHeader()->hide();
    columns_->setFixedHeight(64);
    columns_->setTabKeyNavigation(false);
    columns_->setFocusPolicy(Qt::NoFocus); // its drop-downs take the cursor
    lay->addWidget(columns_);

    lay->addWidget(ui::makeLabel(this, "rowsLabel", QStringLiteral("存入的样子（前 %1 行）：").arg(kShownRows)));
    rows_ = new QTableWidget(0, 0, this);
    rows_->setObjectName(QStringLiteral("previewGrid"));
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->setTabKeyNavigation(false);
    lay->addWidget(rows_, 3);

    lay->addWidget(ui::makeLabel(this, "refusalsLabel", QStringLiteral("不能导入的行：")));
    refusals_ = new QListWidget(this);
    refusals_->setObjectName(QStringLiteral("refusalList"));
    lay->addWidget(refusals_, 2);

    auto* bottom = new QHBoxLayout;
    summary_ = ui::makeLabel(this, "summaryLine", QStringLiteral("选择工作簿和年月后按“预览”；按 ESC 键退出"));
    import_ = ui::makeButton(this, "importButton", QStringLiteral("导入"));
    // Starts disabled; showPlan() is the one place that enables it, after a plan without refusals.
    import_->setEnabled(false);
    end_ = ui::makeButton(this, "endButton", QStringLiteral("结束"), QStringLiteral("结束操作退出"));
    auto* end = end_;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(import_);
    bottom->addWidget(end);
    lay->addLayout(bottom);

    connect(choose, &QPushButton::clicked, this, &WorkbookImportScreen::chooseClicked);
    connect(previewButton_, &QPushButton::clicked, this, &WorkbookImportScreen::preview);
    connect(import_, &QPushButton::clicked, this, &WorkbookImportScreen::runImport);
    connect(end, &QPushButton::clicked, this, &WorkbookImportScreen::closeScreen);
    // Another file, month or choice of codes makes the preview stale.
    for (QLineEdit* box : {year_, month_})
        connect(box, &QLineEdit::textEdited, this, [this] { import_->setEnabled(false); });
    // textEdited comes from typing only, not from setText, so chooseClicked() has to reset
    // planned_ itself.
    connect(file_, &QLineEdit::textEdited, this, [this] {
        import_->setEnabled(false);
        planned_ = false; // another sheet: its headings are matched afresh
    });
    // The choice is part of the plan, so a sheet already read is planned again. With none read
    // there is no plan to renew.
    connect(addCodes_, &QCheckBox::toggled, this, [this] {
        if (planned_) preview();
    });
    // Enter in the boxes moves on; in the month box it reads the sheet.
    ui::enterMovesOn(file_);
    ui::enterMovesOn(year_);
    connect(month_, &QLineEdit::returnPressed, this, &WorkbookImportScreen::preview);
    ui::onLeave(year_, [this] { ui::rememberYear(year_->text()); });
    ui::onLeave(month_, [this] { ui::rememberMonth(month_->text()); });
    setClosesOnEscape(true);

    setFocusProxy(file_);
    resize(980, 640);
}

void WorkbookImportScreen::chooseClicked() {
    // Starts in the excel folder under the data root, or beside the file already named: with
    // D:/a/b.xlsx in the box the dialog opens in D:/a.
    const QString start = file_->text().isEmpty() ? QDir(appDir().root()).filePath(QStringLiteral("excel"))
                                                  : QFileInfo(file_->text()).absolutePath();
    const QString chosen = chooseFile ? chooseFile(start) : QString();
    if (chosen.isEmpty()) return;
    file_->setText(chosen);
    planned_ = false;
    // preview() can stop early, for instance on a bad month, before showPlan() rebuilds the
    // columns. Emptying them here keeps the old sheet's drop-downs from standing under the new
    // file name.
    columns_->setColumnCount(0); // the new sheet's headings are matched afresh
    preview();
}

// Pairs each drop-down's field with its heading text rather than its column number, so a choice
// follows its heading if the columns have moved. It reads plan_.headings, so it must run before
// plan_ is replaced.
std::vector<ColumnChoice> WorkbookImportScreen::choices() const {
    std::vector<ColumnChoice> out;
    // No choices are handed over for a sheet not yet read, which leaves the matching of headings
    // to planImport.
    if (!planned_) return out;
    for (int c = 0; c < columns_->columnCount(); ++c) {
        auto* box = qobject_cast<QComboBox*>(columns_->cellWidget(0, c));
        if (!box) continue;
        // The number stored with each item by showPlan() is the field's enum value, turned back
        // here.
        out.push_back({normalHeading(plan_.headings.value(c)), SheetField(box->currentData().toInt())});
    }
    return out;
}

void WorkbookImportScreen::preview() {
    if (busy_ || isClosing()) return;
    Messages& m = ui::messages();
    if (file_->text().trimmed().isEmpty()) {
        m.show(QStringLiteral("没有选择导入文件!!!"), BoxKind::Notice);
        ui::sendFocus(file_);
        return;
    }
    // Gives nothing when the boxes do not hold a usable year and month, so planning below always
    // has a valid period.
    const auto period = Period::fromBoxes(year_->text(), month_->text());
    if (!period) {
        m.show(QStringLiteral("年份须为 2000 年以后的四位数，月份须为 1 到 12"), BoxKind::Notice);
        ui::sendFocus(year_);
        return;
    }
    busy_ = true;
    ImportRequest req;
    req.kind = kind_;
    req.path = file_->text().trimmed();
    req.period = *period;
    req.addCodes = addCodes_->isChecked();
    // The drop-downs hold the clerk's choices for a sheet already read; headings that are
    // gone are dropped.
    const std::vector<ColumnChoice> kept = choices();
    QString e;
    // Planned into a separate object: if the file cannot be read at all, plan_ and the drop-downs
    // built from it stay as they were.
    ImportPlan next;
    req.map = kept;
    const bool ok = planImport(appDir(), req, &next, &e);
    busy_ = false;
    if (!ok) {
        // A sheet without a column the import needs still shows its headings to choose from.
        const bool headed = !next.headings.isEmpty();
        if (headed) {
            plan_ = std::move(next);
            planned_ = true;
            showPlan();
        }
        // Must come after showPlan(), which enables the button and writes its own summary when the
        // plan has rows and no refusals. The failure has to have the last word on both.
        import_->setEnabled(false);
        summary_->setText(e);
        m.show(e, BoxKind::Notice);
        // To the first column that is not imported: most likely the one to assign.
        QWidget* to = file_;
        // A column beyond the end of plan_.columns counts as not imported: with five headings and
        // three fields, all assigned, the cursor goes to the fourth drop-down. Without headings,
        // or with every column assigned, it goes to the file box.
        for (int c = 0; headed && c < columns_->columnCount(); ++c)
            if (c >= int(plan_.columns.size()) || plan_.columns[std::size_t(c)] == SheetField::None) {
                to = columns_->cellWidget(0, c);
                break;
            }
        ui::sendFocus(to);
        return;
    }
    plan_ = std::move(next);
    planned_ = true;
    showPlan();
    // Goes to the import button when the plan can be committed, otherwise to the list of reasons
    // why not.
    ui::sendFocus(plan_.fits() ? static_cast<QWidget*>(import_) : static_cast<QWidget*>(refusals_));
}

// Redraws everything from plan_ and decides whether the import may run. It is also reached from a
// drop-down's own signal through preview() and replaces the drop-downs, so no pointer to one
// should be kept across a preview.
void WorkbookImportScreen::showPlan() {
    // The drop-downs: one per column of the sheet, headed by its heading.
    const int n = int(plan_.headings.size());
    columns_->clear();
    columns_->setColumnCount(n);
    QStringList heads;
    for (const QString& h : plan_.headings) heads << h.trimmed();
    columns_->setHorizontalHeaderLabels(heads);
    const std::vector<SheetField> fields = sheetFields(kind_);
    for (int c = 0; c < n; ++c) {
        auto* box = new QComboBox(columns_);
        box->setObjectName(QStringLiteral("columnBox%1").arg(c + 1));
        for (SheetField f : fields) box->addItem(sheetFieldName(f), int(f));
        const SheetField now = c < int(plan_.columns.size()) ? plan_.columns[std::size_t(c)] : SheetField::None;
        // findData gives -1 for a field this kind of import does not offer; the first entry is
        // then shown instead of an empty box.
        box->setCurrentIndex(std::max(0, box->findData(int(now))));
        // activated is sent only when the clerk picks an entry, so setting the index from code
        // does not start a preview.
        connect(box, &QComboBox::activated, this, [this] { preview(); });
        columns_->setCellWidget(0, c, box);
    }
    columns_->resizeColumnsToContents();
    // The cursor passes the drop-downs in column order, between 预览 and the preview.
    QWidget* prev = previewButton_;
    // setTabOrder places one widget directly after another, so the chain is built link by link,
    // with prev carrying the last one placed. It is built anew each time because the drop-downs
    // are new.
    for (int c = 0; c < n; ++c) {
        QWidget* box = columns_->cellWidget(0, c);
        setTabOrder(prev, box);
        prev = box;
    }
    for (QWidget* next : {static_cast<QWidget*>(rows_), static_cast<QWidget*>(refusals_),
                          static_cast<QWidget*>(import_), static_cast<QWidget*>(end_)}) {
        setTabOrder(prev, next);
        prev = next;
    }

    // The first rows as stored, each headed by its sheet row.
    const Table& t = plan_.rows;
    // A plan with fewer rows than the limit shows them all: 7 rows give 7, 500 give 20.
    const int shown = std::min(kShownRows, t.rowCount());
    rows_->clear();
    rows_->setColumnCount(t.fieldCount());
    rows_->setRowCount(shown);
    QStringList names, rowHeads;
    for (const Field& f : t.fields()) names << f.name;
    rows_->setHorizontalHeaderLabels(names);
    for (int r = 0; r < shown; ++r) {
        // sheetRows runs alongside the planned rows and holds each one's row in the workbook, so
        // the clerk can find it there: an entry of 5 is headed 第5行. It needs an entry for every
        // row shown.
        rowHeads << QStringLiteral("第%1行").arg(plan_.sheetRows[std::size_t(r)]);
        for (int c = 0; c < t.fieldCount(); ++c) rows_->setItem(r, c, new QTableWidgetItem(t.display(r, c).trimmed()));
    }
    rows_->setVerticalHeaderLabels(rowHeads);
    rows_->resizeColumnsToContents();

    refusals_->clear();
    for (const Refusal& r : plan_.refusals) refusals_->addItem(refusalText(r));
    // Unknown codes add one line to the list without counting as a refusal, so the list can have
    // an entry while the summary says that all rows can be imported.
    if (!plan_.unknownCodes.isEmpty())
        refusals_->addItem((addCodes_->isChecked() ? QStringLiteral("将增加到材料编号库的编号：")
                                                   : QStringLiteral("材料编号库中没有的编号：")) +
                           plan_.unknownCodes.join(QStringLiteral("、")));
    // The row count matters as well: a sheet with headings but no data has no refusals, yet there
    // is nothing to import.
    if (plan_.refusals.empty() && plan_.dataRows > 0) {
        summary_->setText(QStringLiteral("共 %1 行，全部可以导入").arg(plan_.dataRows));
        import_->setEnabled(true);
    } else {
        summary_->setText(QStringLiteral("共 %1 行，其中 %2 行不能导入；改好工作簿或各列的对应后再预览")
                              .arg(plan_.dataRows)
                              .arg(plan_.refusals.size()));
        import_->setEnabled(false);
    }
}

void WorkbookImportScreen::runImport() {
    // Does not rely on the button alone: a plan already committed, or made for a file name since
    // retyped, has planned_ false and is turned away here.
    if (busy_ || isClosing() || !planned_ || !plan_.fits()) return;
    // While this is set preview() returns at once, so plan_ cannot be replaced during the commit.
    busy_ = true;
    const ImportOutcome r = commitImport(appDir(), plan_, ui::messages());
    busy_ = false;
    if (r == ImportOutcome::Imported) {
        // Written: a second press must not bring the same rows in again.
        import_->setEnabled(false);
        // The next preview then takes over no column choices from this sheet, and ticking the
        // codes box does not read the imported file again.
        planned_ = false;
        summary_->setText(QStringLiteral("已导入；可选择下一个工作簿"));
        ui::sendFocus(file_);
        return;
    }
    // Any other outcome keeps the plan and the enabled button, so the clerk can try again without
    // a new preview.
    ui::sendFocus(import_);
}

namespace {
// One screen class serves both menu entries; the kind passed here sets its caption, the fields
// offered and the plan requested.
const shell::BarRegistration importOpeningBar{"maintenance.importOpening",
                                              [] { return new WorkbookImportScreen(ImportKind::Opening); }};
const shell::BarRegistration importSlipsBar{"maintenance.importSlips",
                                            [] { return new WorkbookImportScreen(ImportKind::Slips); }};
} // namespace

} // namespace tess::maintenance
