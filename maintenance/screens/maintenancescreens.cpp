// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/screens/maintenancescreens.h"

#include "maintenance/codes.h"
#include "maintenance/datafiles.h"
#include "maintenance/restore.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "store/catalogue.h"
#include "store/fields.h"
#include "store/files.h"
#include "store/snapshots.h"
#include "ui/focus.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/sessionhooks.h"
#include "ui/tablegrid.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::maintenance {

namespace {

const AppDir& appDir() { return shell::session().appDir; }

// A row of boxes and labels, centred.
QHBoxLayout* centredRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}

// The screen's line of boxes, centred, with its ESC line below.
void addBoxLine(QVBoxLayout* lay, QWidget* parent, std::initializer_list<QWidget*> widgets, const QString& escText) {
    lay->addLayout(centredRow(widgets));
    auto* esc = ui::makeLabel(parent, "escLine", escText);
    esc->setAlignment(Qt::AlignCenter);
    lay->addWidget(esc);
}

// The year and month boxes: Enter moves on, Esc closes the screen.
void yearMonthKeys(ui::Screen* screen, QLineEdit* year, QLineEdit* month) {
    for (QLineEdit* box : {year, month}) {
        ui::enterMovesOn(box);
        ui::onEscape(box, [screen] { screen->closeScreen(); });
    }
}

} // namespace

// --- 数据备份

BackupScreen::BackupScreen(QWidget* parent) : ui::Screen(QStringLiteral("数据备份"), parent) {
    setObjectName(QStringLiteral("backupScreen"));
    const auto [savedYear, savedMonth] = ui::savedPeriod();
    year_ = ui::digitBox(this, "yearBox", 4, 5);
    year_->setText(savedYear);
    month_ = ui::digitBox(this, "monthBox", 2, 3);
    month_->setText(savedMonth);
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("选择备份目录"), QDir::homePath());
    };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    addBoxLine(lay, this,
               {year_, ui::makeLabel(this, "yearLabel", QStringLiteral("年")), month_,
                ui::makeLabel(this, "monthLabel", QStringLiteral("月"))},
               QStringLiteral("按 ESC 退出！！！"));
    yearMonthKeys(this, year_, month_);
    ui::onLeave(year_, [this] { ui::rememberYear(year_->text()); });
    // 2000 itself is no year to back up.
    ui::onEnter(month_, [this] {
        if (Period::yearValue(year_->text()) <= 2000) ui::sendFocus(year_);
    });
    ui::onLeave(month_, [this] {
        ui::rememberMonth(month_->text());
        const int m = Period::monthValue(month_->text());
        if (m < 0 || m > 12) {
            ui::sendFocus(month_);
            return;
        }
        QTimer::singleShot(0, this, [this] { run(); });
    });
    setFocusProxy(year_);
}

void BackupScreen::run() {
    if (running_ || isClosing()) return;
    const Period p{Period::yearValue(year_->text()), Period::monthValue(month_->text())};
    if (p.year <= 2000) {
        ui::sendFocus(year_);
        return;
    }
    running_ = true;
    Messages& m = ui::messages();
    if (!hasBackupData(appDir(), p, m)) {
        ui::sendFocus(year_);
        running_ = false;
        return;
    }
    for (;;) {
        const QString folder = chooseFolder ? chooseFolder() : QString();
        if (folder.isEmpty()) {
            if (m.show(QStringLiteral("确认退出数据备份？"), BoxKind::ConfirmDelete) == Answer::Ok) break;
            continue;
        }
        if (backupMonth(appDir(), p, folder, m) != BackupResult::DataFolder) break;
    }
    running_ = false;
}

// --- 数据删除

DeleteYearScreen::DeleteYearScreen(QWidget* parent) : ui::Screen(QStringLiteral("数据删除"), parent) {
    setObjectName(QStringLiteral("deleteYearScreen"));
    year_ = ui::digitBox(this, "yearBox", 4, 5);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    addBoxLine(lay, this,
               {ui::makeLabel(this, "deleteLabel", QStringLiteral("删除")), year_,
                ui::makeLabel(this, "yearDataLabel", QStringLiteral("年数据"))},
               QStringLiteral("按 ESC 退出!"));
    ui::onEscape(year_, [this] { closeScreen(); });
    auto later = [this] { QTimer::singleShot(0, this, [this] { run(); }); };
    ui::leaveOnKeys(year_, later);
    ui::onLeave(year_, later);
    setFocusProxy(year_);
}

void DeleteYearScreen::run() {
    if (running_ || isClosing()) return;
    const auto year = yearOf(year_->text());
    if (!year) return; // a smaller year, or no year at all: nothing happens
    running_ = true;
    const DeleteYearResult r = deleteYear(appDir(), *year, ui::messages());
    running_ = false;
    if (r == DeleteYearResult::Deleted || r == DeleteYearResult::Cancelled) closeScreen();
    // The box stays full after the message: selected, the next year typed replaces it.
    else
        year_->selectAll();
}

// --- 数据导入(导出)

ImportExportScreen* ImportExportScreen::make() {
    QString e;
    auto t = Table::open(catalogue::pathOf(appDir(), u"kmdmku"), OpenMode::Exclusive, &e);
    if (!t) {
        ui::say(e);
        return nullptr;
    }
    return new ImportExportScreen(std::move(*t));
}

ImportExportScreen::ImportExportScreen(Table codes, QWidget* parent)
    : ui::Screen(QStringLiteral("数据导入(导出)"), parent), codes_(std::move(codes)) {
    setObjectName(QStringLiteral("importExportScreen"));
    const QString excel = appDir().excel();
    chooseSaveFile = [this](const QString& defaultPath) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("保存到:"), defaultPath,
                                            QStringLiteral("工作簿 (*.xlsx)"));
    };
    chooseOpenFile = [this, excel] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("导入文件"), excel,
                                            QStringLiteral("工作表 (*.xlsx *.xls *.XLSX *.XLS)"));
    };

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ui::makeHeading(this, QStringLiteral("材料编号信息库")));
    count_ = ui::makeLabel(this, "countLine", QStringLiteral("共有材料编号%1 个").arg(codes_->rowCount()));
    lay->addWidget(count_);

    grid_ = new ui::TableGrid(
        &*codes_,
        {ui::Column(QStringLiteral("材料编号"), fld::材料编号), ui::Column(QStringLiteral("材料名称"), fld::材料名称),
         ui::Column(QStringLiteral("规格"), fld::规格), ui::Column(QStringLiteral("单位"), fld::单位)},
        this);
    grid_->setObjectName(QStringLiteral("codesGrid"));
    grid_->setMinimumSize(640, 320);
    for (auto [c, w] : {std::pair{0, 90}, {1, 220}, {2, 200}, {3, 70}}) grid_->setColumnWidth(c, w);
    lay->addWidget(grid_, 1);

    auto* exportButton = ui::makeButton(this, "exportButton", QStringLiteral("导出材料库"));
    auto* importButton = ui::makeButton(this, "importButton", QStringLiteral("导入材料库"));
    auto* endButton = ui::makeButton(this, "endButton", QStringLiteral("结束"));
    auto* controls = new QHBoxLayout;
    controls->addStretch();
    for (QPushButton* b : {exportButton, importButton, endButton}) controls->addWidget(b);
    controls->addStretch();
    lay->addLayout(controls);
    connect(exportButton, &QPushButton::clicked, this, &ImportExportScreen::exportCodes);
    connect(importButton, &QPushButton::clicked, this, &ImportExportScreen::importCodes);
    connect(endButton, &QPushButton::clicked, this, &ImportExportScreen::closeScreen);
    setFocusProxy(grid_);
}

void ImportExportScreen::closeTables() {
    // The grid goes first: it must never outlive the table it shows.
    delete grid_;
    grid_ = nullptr;
    codes_.reset();
}

void ImportExportScreen::exportCodes() {
    const QString excel = appDir().excel();
    QDir().mkpath(excel);
    // Cancelling the dialog gives up the export.
    const QString path = chooseSaveFile ? chooseSaveFile(QDir(excel).filePath(defaultExportName())) : QString();
    if (path.isEmpty()) return;
    maintenance::exportCodes(*codes_, path, ui::messages());
}

void ImportExportScreen::importCodes() {
    Messages& m = ui::messages();
    const bool clear = m.show(QStringLiteral("清除材料编号库中的原有数据吗？"), BoxKind::YesNoDefaultNo) == Answer::Yes;
    QString path;
    for (;;) {
        path = chooseOpenFile ? chooseOpenFile() : QString();
        if (path.isEmpty()) {
            // Said once, and the import given up: the table stays as it is.
            m.show(QStringLiteral("没有选择导入文件!!!"), BoxKind::Notice);
            return;
        }
        if (QFileInfo(path).isFile()) break;
        m.show(path + QStringLiteral("文件不存在!!!"), BoxKind::Notice);
    }
    // Either answer imports: the export's own heading row is known by itself, and a file
    // with nothing to import leaves the table as it was, cleared or not.
    const bool headingGone =
        m.show(path + QStringLiteral("文件中标题行删除了吗?"), BoxKind::YesNoDefaultNo) == Answer::Yes;
    maintenance::importCodes(appDir(), *codes_, path, {.clear = clear, .skipFirstRow = !headingGone}, m);
    grid_->refresh();
    count_->setText(QStringLiteral("共有材料%1 种").arg(codes_->rowCount()));
    grid_->goFirst();
    grid_->setFocus();
}

// --- 删除货款数据 / 删除计划数据, by month

RowDeleteScreen* RowDeleteScreen::make(RowKind kind) {
    QString e;
    auto t = Table::open(catalogue::pathOf(appDir(), tableName(kind)), OpenMode::Exclusive, &e);
    if (!t) {
        ui::say(e);
        return nullptr;
    }
    return new RowDeleteScreen(kind, std::move(*t));
}

RowDeleteScreen::RowDeleteScreen(RowKind kind, Table table, QWidget* parent)
    // Each screen names the data it destroys: payments are not to be deleted under a plan caption.
    : ui::Screen(kind == RowKind::Payments ? QStringLiteral("删除货款数据") : QStringLiteral("删除计划数据"), parent),
      kind_(kind), table_(std::move(table)) {
    setObjectName(kind == RowKind::Payments ? QStringLiteral("paymentDeleteScreen")
                                            : QStringLiteral("planDeleteScreen"));
    year_ = ui::digitBox(this, "yearBox", 4, 5);
    month_ = ui::digitBox(this, "monthBox", 2, 3);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    auto* prompt = ui::makeLabel(this, "promptLabel", QStringLiteral("输入要删除的年月"));
    prompt->setAlignment(Qt::AlignCenter);
    lay->addWidget(prompt);
    addBoxLine(lay, this,
               {year_, ui::makeLabel(this, "yearLabel", QStringLiteral("年")), month_,
                ui::makeLabel(this, "monthLabel", QStringLiteral("月"))},
               QStringLiteral("按 ESC 键退出！！！"));
    yearMonthKeys(this, year_, month_);
    ui::onEnter(month_, [this] {
        if (Period::yearValue(year_->text()) < 2000) ui::sendFocus(year_);
    });
    ui::onLeave(month_, [this] {
        if (Period::monthValue(month_->text()) > 12) {
            ui::sendFocus(month_);
            return;
        }
        ui::rememberMonth(month_->text());
        QTimer::singleShot(0, this, [this] { run(); });
    });
    setFocusProxy(year_);
}

void RowDeleteScreen::closeTables() { table_.reset(); }

void RowDeleteScreen::run() {
    if (running_ || isClosing() || !table_) return;
    running_ = true;
    int removed = 0;
    if (deleteMonthRows(appDir(), kind_, *table_, Period::typed(year_->text(), month_->text()), ui::messages(),
                        &removed) == DeleteRowsResult::Deleted)
        ui::say(QStringLiteral("删除了 %1 行").arg(removed), BoxKind::PlainOk);
    running_ = false;
}

// --- 恢复快照

SnapshotScreen::SnapshotScreen(QWidget* parent) : ui::Screen(QStringLiteral("恢复快照"), parent) {
    setObjectName(QStringLiteral("snapshotScreen"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(ui::makeHeading(this, QStringLiteral("数据快照")));
    lay->addWidget(ui::makeLabel(
        this, "noteLabel",
        QStringLiteral("删除年度数据、清除材料编号库、删除货款或计划数据、恢复快照时保存的数据保留 %1 天；"
                       "重新登帐和追加导入材料库时保存的只留最近 %2 个。恢复前先保存当前数据。")
            .arg(snapshots::kKeptDays)
            .arg(snapshots::kKept)));

    list_ = new QTableWidget(0, 6, this);
    list_->setObjectName(QStringLiteral("snapshotList"));
    list_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作"), QStringLiteral("说明"),
                                      QStringLiteral("文件"), QStringLiteral("大小(KB)"), QStringLiteral("保留")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are chosen whole: Tab goes on to the buttons, not from cell to cell.
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    list_->setMinimumSize(620, 320);
    lay->addWidget(list_, 1);

    auto* restoreButton = ui::makeButton(this, "restoreButton", QStringLiteral("恢复"));
    auto* removeButton = ui::makeButton(this, "removeButton", QStringLiteral("删除"));
    auto* endButton = ui::makeButton(this, "endButton", QStringLiteral("结束"));
    auto* controls = new QHBoxLayout;
    controls->addStretch();
    controls->addWidget(restoreButton);
    controls->addWidget(removeButton);
    controls->addWidget(endButton);
    controls->addStretch();
    lay->addLayout(controls);
    connect(restoreButton, &QPushButton::clicked, this, &SnapshotScreen::restoreChosen);
    connect(removeButton, &QPushButton::clicked, this, &SnapshotScreen::removeChosen);
    connect(endButton, &QPushButton::clicked, this, &SnapshotScreen::closeScreen);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { restoreChosen(); });
    reload();
    setFocusProxy(list_);
}

void SnapshotScreen::reload() {
    const auto all = snapshots::list(appDir());
    list_->clearSelection();
    list_->setCurrentIndex({});
    list_->setRowCount(int(all.size()));
    ids_.clear();
    for (int r = 0; r < int(all.size()); ++r) {
        const auto& e = all[std::size_t(r)];
        ids_ << e.id;
        const QStringList cells = {e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   snapshots::actionWords(e.action),
                                   e.title,
                                   filesInWords(e),
                                   QString::number((e.bytes + 1023) / 1024),
                                   keptInWords(e)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 3) item->setToolTip((e.files + e.absent).join(QLatin1Char('\n')));
            list_->setItem(r, c, item);
        }
    }
    for (int c : {0, 1, 2, 4, 5}) list_->resizeColumnToContents(c);
    // Nothing is chosen until the clerk chooses: Enter never restores a row nobody picked.
    list_->clearSelection();
    list_->setCurrentIndex({});
}

int SnapshotScreen::chosenRow() const {
    const int r = list_->currentRow();
    return r >= 0 && r < ids_.size() && list_->selectionModel()->isRowSelected(r, {}) ? r : -1;
}

void SnapshotScreen::restoreChosen() {
    const int r = chosenRow();
    if (r < 0) {
        ui::say(QStringLiteral("请先选择要恢复的快照！"));
        ui::sendFocus(list_);
        return;
    }
    // Back in the list; after a restore with nothing chosen, never on 恢复 over the newest row.
    if (restoreSnapshot(appDir(), ids_[r], ui::messages()) != RestoreResult::Cancelled) reload();
    ui::sendFocus(list_);
}

void SnapshotScreen::removeChosen() {
    const int r = chosenRow();
    if (r < 0) {
        ui::say(QStringLiteral("请先选择要删除的快照！"));
        ui::sendFocus(list_);
        return;
    }
    const auto entry = snapshots::find(appDir(), ids_[r]);
    if (!entry || ui::say(removeQuestion(*entry), BoxKind::ConfirmDelete) == Answer::Ok) {
        QString e;
        if (entry && !snapshots::remove(appDir(), ids_[r], &e)) ui::say(e);
        reload();
    }
    ui::sendFocus(list_);
}

namespace {

void deleteAll(RowKind kind) {
    int removed = 0;
    if (deleteAllRows(appDir(), kind, ui::messages(), &removed) == DeleteRowsResult::Deleted)
        ui::say(QStringLiteral("删除了 %1 行").arg(removed), BoxKind::PlainOk);
}

const shell::BarRegistration backupBar{"maintenance.backup", [] { return new BackupScreen; }};
const shell::BarRegistration deleteYearBar{"maintenance.deleteYear", [] { return new DeleteYearScreen; }};
const shell::BarRegistration importExportBar{"maintenance.importExport",
                                             []() -> ui::Screen* { return ImportExportScreen::make(); }};
const shell::BarRegistration paymentsMonthBar{"maintenance.payments.month",
                                              []() -> ui::Screen* { return RowDeleteScreen::make(RowKind::Payments); }};
const shell::BarRegistration plansMonthBar{"maintenance.plans.month",
                                           []() -> ui::Screen* { return RowDeleteScreen::make(RowKind::Plans); }};
const shell::BarRegistration snapshotsBar{"maintenance.snapshots", [] { return new SnapshotScreen; }};

struct AllBars {
    AllBars() {
        shell::registerAction(QStringLiteral("maintenance.payments.all"), [] { deleteAll(RowKind::Payments); });
        shell::registerAction(QStringLiteral("maintenance.plans.all"), [] { deleteAll(RowKind::Plans); });
    }
} const allBars;

} // namespace

} // namespace tess::maintenance
