#include "queries/screens/exportrun.h"

#include "shell/session.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QUrl>

namespace tess::queries {

namespace {

bool openWithDesktop(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

WorkbookOpener& opener() {
    static WorkbookOpener o = openWithDesktop;
    return o;
}

QString& lastPath() {
    static QString p;
    return p;
}

// Exports shorter than this run without a progress dialog.
constexpr std::size_t kProgressFrom = 5000;

} // namespace

void setWorkbookOpener(WorkbookOpener o) { opener() = o ? std::move(o) : WorkbookOpener(openWithDesktop); }
QString lastExportPath() { return lastPath(); }

QString exportPath(const AppDir& dir, const QString& caption) {
    QDir().mkpath(dir.excel());
    QString stem = caption;
    // A caption never holds a folder separator, but a file name must not either.
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    stem += QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString path = QDir(dir.excel()).filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n) path = QDir(dir.excel()).filePath(QStringLiteral("%1-%2.xlsx").arg(stem).arg(n));
    return path;
}

bool runExport(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, QWidget* parent) {
    ui::say(exportStartNotice(), BoxKind::PlainOk);
    const QString path = exportPath(shell::session().appDir, layout.caption);
    lastPath() = path;

    std::unique_ptr<QProgressDialog> dialog;
    if (rows.size() >= kProgressFrom) {
        dialog = std::make_unique<QProgressDialog>(QStringLiteral("正在导出数据……"), QStringLiteral("取消"), 0, 1000, parent);
        dialog->setObjectName(QStringLiteral("exportProgress"));
        dialog->setWindowTitle(QStringLiteral("提示信息"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setMinimumDuration(300);
        dialog->setValue(0);
    }
    QElapsedTimer tick;
    tick.start();
    const ExportProgress progress = [&](long long done, long long total) {
        if (!dialog) return true;
        if (tick.elapsed() >= 50 || done == total) {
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
        ui::say(QStringLiteral("数据导出已取消，已导出的%1条记录保存在：%2").arg(result.records).arg(QDir::toNativeSeparators(path)),
                BoxKind::PlainOk);
        return false;
    }
    if (!opener()(path))
        ui::say(QStringLiteral("没有找到能打开工作簿的程序，导出的工作簿保存在：%1").arg(QDir::toNativeSeparators(path)),
                BoxKind::PlainOk);
    ui::say(exportDoneMessage(), BoxKind::PlainOk);
    return true;
}

} // namespace tess::queries
