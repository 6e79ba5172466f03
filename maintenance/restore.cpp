/*
 * Looks up one snapshot by id, asks, restores it and reports the outcome, and words the list line
 * and the question. The lookup comes before the question, so an unknown id ends in NotFound with
 * nothing asked, and any answer but OK leaves the data alone.
 */
#include "maintenance/restore.h"

namespace tess::maintenance {

QString describe(const snapshots::Entry& e) {
    // Rounds up to whole KB: 1 byte gives 1, 1024 give 1, 1025 give 2.
    const qint64 kb = (e.bytes + 1023) / 1024;
    return QStringLiteral("%1  %2  %3 个文件 %4 KB")
        .arg(e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.title)
        .arg(e.files.size())
        .arg(kb);
}

QString restoreQuestion(const snapshots::Entry& e) {
    return QStringLiteral("把数据恢复到“%1”之前（%2）吗？当前数据会先保存为一个快照。")
        .arg(e.title, e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

RestoreResult restoreSnapshot(const AppDir& dir, const QString& id, Messages& messages) {
    const auto entry = snapshots::find(dir, id);
    if (!entry) {
        messages.show(QStringLiteral("快照") + id + QStringLiteral("不存在！"), BoxKind::Notice);
        return RestoreResult::NotFound;
    }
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
