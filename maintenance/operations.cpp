// SPDX-License-Identifier: GPL-3.0-or-later
// The jobs of the pad "数据管理" and the row deletions of the payment and plan pads: the month's
// backup, the year's deletion, a month's or all payment and plan rows. Each deleting job asks
// first; its command needs --yes for the answer.

#include "maintenance/datafiles.h"
#include "maintenance/rowdeletion.h"
#include "maintenance/wholebackup.h"
#include "ops/operation.h"

#include <QFileInfo>
#include <QLocale>

extern "C" {
// Keeps these declarations in every program that links the logic (see CMakeLists.txt).
extern const char tess_operations_maintenance;
const char tess_operations_maintenance = 0;
}

namespace tess::maintenance {
namespace {

using ops::Job;
using ops::Operation;
using ops::Outcome;
using Cursor = ops::Outcome::Cursor;

// "数据备份": the month's files copied to a folder the clerk chooses; the screen asks again
// while the data folder itself is chosen, and until giving up is confirmed.
const ops::Declaration backup{[] {
    Operation o;
    o.id = QStringLiteral("maintenance.backup");
    o.title = QStringLiteral("数据备份");
    o.objectName = QStringLiteral("backupScreen");
    o.escLine = QStringLiteral("按 ESC 退出！！！");
    o.queued = true;
    o.command = QStringLiteral("backup");
    // Under the folder's lock, so the copy is of one state: no posting can be half done meanwhile.
    o.writes = true;
    ops::Input period = ops::periodInput();
    period.plainBoxes = true;
    period.startsSaved = true;
    period.yearLeft = [](Job& j) {
        j.keepYear(j.yearText);
        return Outcome::ok();
    };
    // 2000 itself is no year to back up.
    period.monthEntered = [](Job& j) {
        return Period::yearValue(j.yearText) <= 2000 ? Outcome::ok(Cursor::Year) : Outcome::ok();
    };
    ops::Input folder;
    folder.kind = ops::Input::Kind::Path;
    folder.key = QStringLiteral("folder");
    folder.valueName = QStringLiteral("DIR");
    folder.folder = true;
    folder.dialogTitle = QStringLiteral("选择备份目录");
    period.left = [](Job& j) {
        if (j.fromCommandLine) {
            const auto p = j.period();
            return p && backupMonth(j.dir, *p, j.value(QStringLiteral("folder")), *j.messages) == BackupResult::Done
                       ? Outcome::ok()
                       : Outcome::stopped();
        }
        j.keepMonth(j.monthText);
        const int m = Period::monthValue(j.monthText);
        if (m < 0 || m > 12) return Outcome::stopped(Cursor::Month);
        const Period p{Period::yearValue(j.yearText), m};
        if (p.year <= 2000) return Outcome::stopped(Cursor::Year);
        Messages& said = *j.messages;
        if (!hasBackupData(j.dir, p, said)) return Outcome::stopped(Cursor::Year);
        for (;;) {
            const QString to = j.path(QStringLiteral("folder"));
            if (to.isEmpty()) {
                if (said.show(QStringLiteral("确认退出数据备份？"), BoxKind::ConfirmDelete) == Answer::Ok)
                    return Outcome::stopped();
                continue;
            }
            const BackupResult r = backupMonth(j.dir, p, to, said);
            if (r != BackupResult::DataFolder) return r == BackupResult::Done ? Outcome::ok() : Outcome::stopped();
        }
    };
    o.inputs = {period, folder};
    return o;
}()};

// "数据删除": one year's files, after the question; the screen closes once it is answered.
const ops::Declaration deleteYearJob{[] {
    Operation o;
    o.id = QStringLiteral("maintenance.deleteYear");
    o.title = QStringLiteral("数据删除");
    o.objectName = QStringLiteral("deleteYearScreen");
    o.escLine = QStringLiteral("按 ESC 退出!");
    o.queued = true;
    o.asks = true;
    o.command = QStringLiteral("delete-year");
    ops::Input year;
    year.key = QStringLiteral("year");
    year.label = QStringLiteral("删除");
    year.labelName = QStringLiteral("deleteLabel");
    year.boxName = QStringLiteral("yearBox");
    year.digits = 4;
    year.width = 5;
    year.after = QStringLiteral("年数据");
    year.afterName = QStringLiteral("yearDataLabel");
    year.onlyBox = true;
    year.valueName = QStringLiteral("YEAR");
    year.commandCheck = [](const QString& v) {
        return yearOf(v) ? QString() : QStringLiteral("年份须为 2000 年以后的四位数");
    };
    year.left = [](Job& j) {
        const auto y = yearOf(j.value(QStringLiteral("year")));
        if (!y) return Outcome::ok(); // a smaller year, or no year at all: nothing happens
        switch (deleteYear(j.dir, *y, *j.messages)) {
        case DeleteYearResult::Deleted:
            return Outcome::ok(Cursor::Close);
        case DeleteYearResult::Cancelled:
            return Outcome::stopped(Cursor::Close);
        default:
            // The box stays full after the message: selected, the next year typed replaces it.
            return Outcome::stopped(Cursor::SelectHere);
        }
    };
    o.inputs = {year};
    return o;
}()};

bool saidRemoved(DeleteRowsResult r, int removed, Messages& said) {
    if (r != DeleteRowsResult::Deleted) return false;
    said.show(QStringLiteral("删除了 %1 行").arg(removed), BoxKind::PlainOk);
    return true;
}

// "按年月份删除" of payments or plans: the month's rows go once the question is answered OK;
// the screen stays open for more months. The table is held while it is open.
Operation monthRows(RowKind kind) {
    const bool payments = kind == RowKind::Payments;
    Operation o;
    o.id = payments ? QStringLiteral("maintenance.payments.month") : QStringLiteral("maintenance.plans.month");
    // Each screen names the data it destroys: payments are not to be deleted under a plan caption.
    o.title = payments ? QStringLiteral("删除货款数据") : QStringLiteral("删除计划数据");
    o.objectName = payments ? QStringLiteral("paymentDeleteScreen") : QStringLiteral("planDeleteScreen");
    o.prompt = QStringLiteral("输入要删除的年月");
    o.escLine = QStringLiteral("按 ESC 键退出！！！");
    o.queued = true;
    o.asks = true;
    o.holds = tableName(kind);
    o.command = payments ? QStringLiteral("delete-payments") : QStringLiteral("delete-plans");
    ops::Input period = ops::periodInput();
    period.plainBoxes = true;
    period.monthEntered = [](Job& j) {
        return Period::yearValue(j.yearText) < 2000 ? Outcome::ok(Cursor::Year) : Outcome::ok();
    };
    period.left = [kind](Job& j) {
        if (!j.held) return Outcome::stopped(); // opened without its table
        if (Period::monthValue(j.monthText) > 12) return Outcome::stopped(Cursor::Month);
        if (j.keepMonth) j.keepMonth(j.monthText);
        int removed = 0;
        const DeleteRowsResult r = deleteMonthRows(j.dir, kind, *j.held, j.typedPeriod(), *j.messages, &removed);
        return saidRemoved(r, removed, *j.messages) ? Outcome::ok() : Outcome::stopped();
    };
    o.inputs = {period};
    return o;
}

// "全部删除" of payments or plans: every row, after the question; no screen.
Operation allRows(RowKind kind) {
    const bool payments = kind == RowKind::Payments;
    Operation o;
    o.id = payments ? QStringLiteral("maintenance.payments.all") : QStringLiteral("maintenance.plans.all");
    o.asks = true;
    o.command = payments ? QStringLiteral("delete-payments") : QStringLiteral("delete-plans");
    o.atOnce = [kind](Job& j) {
        int removed = 0;
        const DeleteRowsResult r = deleteAllRows(j.dir, kind, *j.messages, &removed);
        return saidRemoved(r, removed, *j.messages) ? Outcome::ok() : Outcome::stopped();
    };
    return o;
}

const ops::Declaration paymentsMonth{monthRows(RowKind::Payments)};
const ops::Declaration paymentsAll{allRows(RowKind::Payments)};
const ops::Declaration plansMonth{monthRows(RowKind::Plans)};
const ops::Declaration plansAll{allRows(RowKind::Plans)};

// "全部数据备份" and "从备份恢复": the whole folder into one archive, and back. Their screens
// are classes of their own (maintenance/screens/wholebackupscreen.cpp) whose button runs the
// step; the archive is the command's argument, or what the screen's dialog gives (none: nothing
// is done).
QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }
QString when(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

ops::Input archiveInput() {
    ops::Input archive;
    archive.kind = ops::Input::Kind::Path;
    archive.key = QStringLiteral("archive");
    archive.valueName = QStringLiteral("ARCHIVE.zip");
    return archive;
}

const ops::Declaration wholeBackupJob{[] {
    Operation o;
    o.id = QStringLiteral("maintenance.wholeBackup");
    o.title = QStringLiteral("全部数据备份");
    o.objectName = QStringLiteral("wholeBackupScreen");
    o.ownScreen = true;
    o.command = QStringLiteral("backup-all");
    ops::Input archive = archiveInput();
    archive.left = [](Job& j) {
        const QString to = j.path(QStringLiteral("archive"));
        if (to.isEmpty()) return Outcome::ok();
        WholeBackup b;
        if (!backupAll(j.dir, to, &b, &j.failure)) return Outcome::stopped();
        j.messages->show(QStringLiteral("全部数据备份成功：%1 个文件，%2，已保存到 %3")
                             .arg(b.files)
                             .arg(sizeText(b.bytes), b.archive),
                         BoxKind::PlainOk);
        return Outcome::ok();
    };
    o.inputs = {archive};
    return o;
}()};

// `tessaline verify-backup`: whether an archive is whole, without restoring it; the restore
// screen makes the same check before it asks.
const ops::Declaration verifyBackupJob{[] {
    Operation o;
    o.id = QStringLiteral("maintenance.verifyBackup");
    o.commandOnly = true;
    o.command = QStringLiteral("verify-backup");
    o.writes = false;
    ops::Input archive = archiveInput();
    archive.left = [](Job& j) {
        WholeBackup about;
        const QStringList faults = verifyBackup(j.value(QStringLiteral("archive")), &about);
        for (const QString& f : faults) j.messages->show(f, BoxKind::PlainOk);
        if (!faults.isEmpty()) return Outcome::stopped();
        j.messages->show(QStringLiteral("备份文件完好：%1 个文件，%2，备份于 %3")
                             .arg(about.files)
                             .arg(sizeText(about.bytes), when(about.taken)),
                         BoxKind::PlainOk);
        return Outcome::ok();
    };
    o.inputs = {archive};
    return o;
}()};

const ops::Declaration wholeRestoreJob{[] {
    Operation o;
    o.id = QStringLiteral("maintenance.wholeRestore");
    o.title = QStringLiteral("从备份恢复");
    o.objectName = QStringLiteral("wholeRestoreScreen");
    o.ownScreen = true;
    o.command = QStringLiteral("restore-all");
    // The command's answer to the question the screen asks, given beforehand.
    ops::Input yes;
    yes.kind = ops::Input::Kind::Flag;
    yes.key = yes.option = QStringLiteral("yes");
    yes.required = true;
    ops::Input archive = archiveInput();
    archive.left = [](Job& j) {
        const QString from = j.path(QStringLiteral("archive"));
        if (from.isEmpty()) return Outcome::ok();
        Messages& m = *j.messages;
        if (!j.fromCommandLine) {
            WholeBackup about;
            const QStringList faults = verifyBackup(from, &about);
            if (!faults.isEmpty()) {
                m.show(QStringLiteral("备份文件不完好，不能用来恢复：\n") + faults.mid(0, 5).join(QLatin1Char('\n')),
                       BoxKind::PlainOk);
                return Outcome::stopped();
            }
            if (m.show(QStringLiteral("用 %1（备份于 %2，%3 "
                                      "个文件）恢复全部数据吗？\n现在的文件先存入快照，备份之后新增的文件不改动。")
                           .arg(QFileInfo(from).fileName(), when(about.taken))
                           .arg(about.files),
                       BoxKind::YesNoDefaultNo) != Answer::Yes)
                return Outcome::ok();
        }
        WholeRestore r;
        if (!restoreAll(j.dir, from, &r, &j.failure)) return Outcome::stopped();
        // The command prints a line each, the snapshot by name; the screen one box, the first
        // ten files left alone.
        QStringList said{QStringLiteral("已从备份恢复 %1 个文件").arg(r.files)};
        if (!r.snapshot.isEmpty())
            said << (j.fromCommandLine ? QStringLiteral("恢复前的文件已存入快照 %1").arg(r.snapshot)
                                       : QStringLiteral("恢复前的文件已存入快照，可在“恢复快照”中找回"));
        if (!r.untouched.isEmpty())
            said << QStringLiteral("备份中没有、因此未改动的文件：%1")
                        .arg((j.fromCommandLine ? r.untouched : r.untouched.mid(0, 10)).join(QStringLiteral("、")));
        if (j.fromCommandLine)
            for (const QString& line : said) m.show(line, BoxKind::PlainOk);
        else
            m.show(said.join(QLatin1Char('\n')), BoxKind::PlainOk);
        return Outcome::ok();
    };
    o.inputs = {archive, yes};
    return o;
}()};

} // namespace
} // namespace tess::maintenance
