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

// Runs two screens: one shows the material code table and exports or imports it, the other lists
// snapshots to restore or remove. The first holds its table open exclusively from before it is
// built until closeTables, and its grid points into that table, so the two must go in a fixed
// order. The second holds no table; it keeps a list of ids in step with the rows and turns the
// chosen row into an id for each action. Both are made by factories registered under the menu's
// names.
const AppDir& appDir() { return shell::session().appDir; }

} // namespace

// --- 数据导入(导出)

ImportExportScreen* ImportExportScreen::make() {
    QString e;
    // The table is opened before the screen exists, so a failure needs only a message and a null
    // result, with no half-built screen to take down.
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
    // The lambdas run long after the constructor has returned, which is why the open dialog below
    // holds its own copy of the folder instead of a reference.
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

    // The grid gets the address of the table inside codes_, not of the constructor's parameter,
    // which has been moved from. The pointer holds only while codes_ keeps its value.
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
    // From here on codes_ is empty. exportCodes and importCodes dereference it unchecked, so
    // neither may run after this.
    codes_.reset();
}

void ImportExportScreen::exportCodes() {
    const QString excel = appDir().excel();
    // Made in advance so that the default path offered by the save dialog lies in a folder that
    // exists.
    QDir().mkpath(excel);
    // Cancelling the dialog gives up the export.
    const QString path = chooseSaveFile ? chooseSaveFile(QDir(excel).filePath(defaultExportName())) : QString();
    if (path.isEmpty()) return;
    maintenance::exportCodes(*codes_, path, ui::messages());
}

void ImportExportScreen::importCodes() {
    Messages& m = ui::messages();
    // Any answer other than Yes keeps the existing rows. The answer is only carried along here;
    // nothing is cleared until a file has been chosen and importCodes is called.
    const bool clear = m.show(QStringLiteral("清除材料编号库中的原有数据吗？"), BoxKind::YesNoDefaultNo) == Answer::Yes;
    QString path;
    // A path that is not a file gets a message and another try; only an empty path ends the loop
    // without an import.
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
    // The question is whether the heading row was removed, so the answer is turned round: Yes
    // means the first row is data and is kept, anything else asks for it to be skipped.
    maintenance::importCodes(appDir(), *codes_, path, {.clear = clear, .skipFirstRow = !headingGone}, m);
    // The result of the import is not looked at: grid and count are read again from the table
    // either way, so they show what it now holds.
    grid_->refresh();
    count_->setText(QStringLiteral("共有材料%1 种").arg(codes_->rowCount()));
    grid_->goFirst();
    grid_->setFocus();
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

    // The six columns must stay in the order in which reload() builds its cells. reload() also
    // refers to them by number.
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
    // The file names take whatever width is left over; reload() fits the other five columns to
    // their contents.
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
    // The row and column sent with the signal are dropped, since restoreChosen() works from the
    // list's own selection.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { restoreChosen(); });
    // Needs list_ in place with its columns, so it comes after the list has been set up.
    reload();
    setFocusProxy(list_);
}

// Rebuilds the rows and ids_ together from one reading of the snapshots, so that row r always
// stands for ids_[r]. Anything that adds, drops or sorts rows must change both, or the wrong
// snapshot would be restored or removed.
void SnapshotScreen::reload() {
    const auto all = snapshots::list(appDir());
    list_->clearSelection();
    list_->setCurrentIndex({});
    list_->setRowCount(int(all.size()));
    ids_.clear();
    for (int r = 0; r < int(all.size()); ++r) {
        const auto& e = all[std::size_t(r)];
        ids_ << e.id;
        // The size is rounded up to whole kilobytes: 1 byte shows as 1, 1024 bytes as 1, 1025 as
        // 2, and only an empty snapshot as 0.
        const QStringList cells = {e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   snapshots::actionWords(e.action),
                                   e.title,
                                   filesInWords(e),
                                   QString::number((e.bytes + 1023) / 1024),
                                   keptInWords(e)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The cell holds the short wording from filesInWords, so the tooltip gives the full
            // list, one name to a line, with the absent files after the present ones.
            if (c == 3) item->setToolTip((e.files + e.absent).join(QLatin1Char('\n')));
            list_->setItem(r, c, item);
        }
    }
    for (int c : {0, 1, 2, 4, 5}) list_->resizeColumnToContents(c);
    // Nothing is chosen until the clerk chooses: Enter never restores a row nobody picked.
    list_->clearSelection();
    list_->setCurrentIndex({});
}

// A row can be current without being selected, so being current is not enough. The range check
// keeps the result usable as an index into ids_.
int SnapshotScreen::chosenRow() const {
    const int r = list_->currentRow();
    return r >= 0 && r < ids_.size() && list_->selectionModel()->isRowSelected(r, {}) ? r : -1;
}

void SnapshotScreen::restoreChosen() {
    // Every outcome except a cancelled one rebuilds the list below. A restore first stores the
    // present state as a new snapshot, and an id that was not found means the rows shown are out
    // of date.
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
    // Looked up again by id, because the list on screen may be older than the folder. If the
    // snapshot has gone there is nothing to ask or remove, and the list is simply reloaded.
    const auto entry = snapshots::find(appDir(), ids_[r]);
    if (!entry || ui::say(removeQuestion(*entry), BoxKind::ConfirmDelete) == Answer::Ok) {
        QString e;
        // A failed removal is reported, and the reload that follows still shows what is really
        // there.
        if (entry && !snapshots::remove(appDir(), ids_[r], &e)) ui::say(e);
        reload();
    }
    ui::sendFocus(list_);
}

namespace {

// This factory gives null when the code table cannot be opened, after make() has shown the
// message; the one below always builds a screen.
const shell::BarRegistration importExportBar{"maintenance.importExport",
                                             []() -> ui::Screen* { return ImportExportScreen::make(); }};
const shell::BarRegistration snapshotsBar{"maintenance.snapshots", [] { return new SnapshotScreen; }};

} // namespace

} // namespace tess::maintenance
