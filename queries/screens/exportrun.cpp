// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/exportrun.h"

#include "shell/session.h"
#include "ui/messageboxes.h"
#include "ui/savefolder.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace tess::queries {

namespace {

constexpr const char* kWorkbookType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// QDesktopServices says yes as soon as xdg-open starts, whether or not anything can open the
// file; so ask the desktop's table of handlers first, and only then hand the file over.
bool openWithDesktop(const QString& path) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kWorkbookType)});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    if (query.readAllStandardOutput().trimmed().isEmpty()) return false;
    // Detached: with some desktops xdg-open waits for the spreadsheet application to close.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

WorkbookOpener& opener() {
    static WorkbookOpener o = openWithDesktop;
    return o;
}

QString chooseWithDialog(const QString& failed) {
    return QFileDialog::getExistingDirectory(
        QApplication::activeWindow(),
        QStringLiteral("无法写入文件夹 %1，请选择导出工作簿的文件夹").arg(QDir::toNativeSeparators(failed)),
        QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

FolderChooser& chooser() {
    static FolderChooser c = chooseWithDialog;
    return c;
}

QString& lastPath() {
    static QString p;
    return p;
}

// Whether workbooks can be written into the folder (made when missing).
bool usable(const QString& folder) {
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".probe-XXXXXX")));
    return probe.open();
}

// Exports shorter than this run without a progress dialog.
constexpr std::size_t kProgressFrom = 5000;

} // namespace

void setWorkbookOpener(WorkbookOpener o) { opener() = o ? std::move(o) : WorkbookOpener(openWithDesktop); }
void setFolderChooser(FolderChooser c) { chooser() = c ? std::move(c) : FolderChooser(chooseWithDialog); }
QString lastExportPath() { return lastPath(); }

QString exportFolder() { return ui::saveFolder(); }

void setExportFolder(const QString& folder) { ui::setSaveFolder(folder); }

QString exportPath(const QString& folder, const QString& caption) {
    return ui::savePath(folder, caption, QStringLiteral("xlsx"));
}

bool runExportStep(const QString& id, const QString& key, const AppDir& dir, Table& into, ops::Job& job) {
    const ops::Operation* op = ops::find(id);
    if (!op) return false;
    job.dir = dir;
    job.messages = &ui::messages();
    job.into = &into;
    return ops::runStep(*op, key, job).done;
}

bool runExport(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, QWidget* parent) {
    ui::say(exportStartNotice(), BoxKind::PlainOk);
    QString folder = exportFolder();
    // A folder that cannot be written is replaced once, by one the user picks and we remember.
    if (!usable(folder)) {
        const QString picked = chooser()(folder);
        if (picked.isEmpty() || !usable(picked)) {
            ui::say(QStringLiteral("数据导出失败：无法写入文件夹 %1")
                        .arg(QDir::toNativeSeparators(picked.isEmpty() ? folder : picked)),
                    BoxKind::PlainOk);
            return false;
        }
        setExportFolder(picked);
        folder = picked;
    }
    const QString path = exportPath(folder, layout.caption);
    lastPath() = path;

    std::unique_ptr<QProgressDialog> dialog;
    if (rows.size() >= kProgressFrom) {
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在导出数据……"), QStringLiteral("取消"), 0, 1000,
                                                   parent);
        dialog->setObjectName(QStringLiteral("exportProgress"));
        dialog->setWindowTitle(QStringLiteral("提示信息"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(300);
        dialog->setValue(0);
    }
    QElapsedTimer tick;
    tick.start();
    bool first = true;
    const ExportProgress progress = [&](long long done, long long total) {
        if (!dialog) return true;
        // Events are taken at the first piece too, so 取消 works on exports that take no time.
        if (first || tick.elapsed() >= 50 || done == total) {
            first = false;
            dialog->setValue(total > 0 ? int(done * 1000 / total) : 1000);
            QApplication::processEvents();
            tick.restart();
        }
        return !dialog->wasCanceled();
    };
    QString error;
    ExportResult result;
    const bool ok = exportRows(layout, main, rows, path, &error, &result, progress);
    dialog.reset();
    if (!ok) {
        ui::say(QStringLiteral("数据导出失败：%1").arg(error), BoxKind::PlainOk);
        return false;
    }
    if (result.cancelled) {
        ui::say(QStringLiteral("数据导出已取消，已导出的%1条记录保存在：%2")
                    .arg(result.records)
                    .arg(QDir::toNativeSeparators(path)),
                BoxKind::PlainOk);
        return false;
    }
    if (!opener()(path))
        ui::say(
            QStringLiteral("没有找到能打开工作簿的程序，导出的工作簿保存在：%1").arg(QDir::toNativeSeparators(path)),
            BoxKind::PlainOk);
    ui::say(exportDoneMessage() + QStringLiteral("\n工作簿：") + QDir::toNativeSeparators(path), BoxKind::PlainOk);
    return true;
}

} // namespace tess::queries
