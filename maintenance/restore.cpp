// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/restore.h"

namespace tess::maintenance {

namespace {

// Shown to the second, so two snapshots from the same minute still read differently.
QString when(const snapshots::Entry& e) { return e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

// Files the snapshot holds and files absent when it was taken are listed together, each cut to the
// part after its last slash. Three names are shown in full; five give the first three and a total
// of 5.
QString filesInWords(const snapshots::Entry& e) {
    QStringList names;
    for (const QString& f : e.files + e.absent) names << f.section(QLatin1Char('/'), -1);
    if (names.isEmpty()) return QStringLiteral("无文件");
    constexpr int kShown = 3;
    if (names.size() <= kShown) return names.join(QStringLiteral("、"));
    return QStringLiteral("%1 等 %2 个文件").arg(names.mid(0, kShown).join(QStringLiteral("、"))).arg(names.size());
}

// A routine entry is kept by count, so it has no end date to show; any other shows its keptUntil
// day.
QString keptInWords(const snapshots::Entry& e) {
    if (e.routine) return QStringLiteral("最近 %1 个之一").arg(snapshots::kKept);
    return QStringLiteral("保留到 %1").arg(e.keptUntil.toString(QStringLiteral("yyyy-MM-dd")));
}

QString describe(const snapshots::Entry& e) {
    // Rounds up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB; only an empty snapshot shows 0.
    const qint64 kb = (e.bytes + 1023) / 1024;
    return QStringLiteral("%1  %2：%3  %4  %5 KB  %6")
        .arg(when(e), snapshots::actionWords(e.action), e.title, filesInWords(e))
        .arg(kb)
        .arg(keptInWords(e));
}

QString restoreQuestion(const snapshots::Entry& e) {
    QString q = QStringLiteral("把 %1 恢复到 %2“%3”之前的内容吗？").arg(filesInWords(e), when(e), e.title);
    // These files are already counted in filesInWords; the extra sentence warns that restoring
    // deletes them.
    if (!e.absent.isEmpty()) q += QStringLiteral("当时还没有的 %1 个文件将被删除。").arg(e.absent.size());
    return q + QStringLiteral("当前数据会先保存为一个快照。");
}

QString removeQuestion(const snapshots::Entry& e) {
    return QStringLiteral("删除 %1“%2”的快照吗？删除后不能再用它恢复数据。").arg(when(e), e.title);
}

RestoreResult restoreSnapshot(const AppDir& dir, const QString& id, Messages& messages) {
    const auto entry = snapshots::find(dir, id);
    if (!entry) {
        messages.show(QStringLiteral("快照") + id + QStringLiteral("不存在！"), BoxKind::Notice);
        return RestoreResult::NotFound;
    }
    // Any answer but Ok ends here, before snapshots::restore is called.
    if (messages.show(restoreQuestion(*entry), BoxKind::ConfirmDelete) != Answer::Ok) return RestoreResult::Cancelled;
    QString e;
    if (!snapshots::restore(dir, id, &e)) {
        messages.show(e, BoxKind::Notice);
        return RestoreResult::Failed;
    }
    messages.show(QStringLiteral("快照恢复成功！"), BoxKind::Notice);
    return RestoreResult::Restored;
}

} // namespace tess::maintenance
