// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/rowdeletion.h"

#include "maintenance/tablefile.h"
#include "store/catalogue.h"
#include "store/fields.h"

namespace tess::maintenance {

namespace {

// Deletes payment or plan rows for good, either one month's or the whole table's. Both ways in set
// the count to zero, ask the clerk, and then hand a row predicate to one shared helper, which
// takes the snapshot, marks, packs and saves in that order. The month version works on a table its
// caller already holds, while the other opens the table itself.
const QString kQuestion = QStringLiteral("删除数据后，不再不能恢复，确认删除吗？");

QString actionOf(RowKind kind) {
    return kind == RowKind::Payments ? QStringLiteral("delete-payments") : QStringLiteral("delete-plans");
}

QString what(RowKind kind) {
    return kind == RowKind::Payments ? QStringLiteral("供应商付款数据") : QStringLiteral("材料计划");
}

// Compares text, not numbers: a row whose month is stored as "03" does not match March, which is
// looked up as "3".
bool inMonth(const Table& t, int row, int nf, int yf, const QString& year, const QString& month) {
    return !t.isDeleted(row) && t.trimmed(row, nf) == year && t.trimmed(row, yf) == month;
}

// Marks the rows chosen, packs and saves; the snapshot comes first.
DeleteRowsResult removeMarked(const AppDir& dir, RowKind kind, Table& table, const RowPredicate& which,
                              const QString& title, Messages& messages, int* removed) {
    // No row is marked until the snapshot call has succeeded.
    if (!snapshotTable(dir, table, actionOf(kind), title, messages)) return DeleteRowsResult::Failed;
    const int n = table.markWhere(which);
    QString e;
    // Saving is tried only after packing has worked. If either fails, the function returns before
    // the count is handed out, so the caller still reads 0.
    if (!table.pack(&e) || !table.save(&e)) {
        messages.show(e, BoxKind::Notice);
        return DeleteRowsResult::Failed;
    }
    if (removed) *removed = n;
    return DeleteRowsResult::Deleted;
}

} // namespace

QString tableName(RowKind kind) {
    return kind == RowKind::Payments ? QStringLiteral("hysfkku") : QStringLiteral("cljhku");
}

int monthRowCount(const Table& table, const Period& p) {
    const int nf = table.fieldIndex(fld::nf), yf = table.fieldIndex(fld::yf);
    // A missing field counts as no rows, which also keeps deleteMonthRows from going on with an
    // index of -1.
    if (nf < 0 || yf < 0) return 0;
    const QString year = p.yearAsTyped().remove(QLatin1Char(' '));
    const QString month = QString::number(p.month);
    int n = 0;
    for (int r = 0; r < table.rowCount(); ++r) n += inMonth(table, r, nf, yf, year, month) ? 1 : 0;
    return n;
}

DeleteRowsResult deleteMonthRows(const AppDir& dir, RowKind kind, Table& table, const Period& p, Messages& messages,
                                 int* removed) {
    if (removed) *removed = 0;
    // Checked before the question, so the clerk is not asked to confirm a deletion that has
    // nothing to delete.
    if (monthRowCount(table, p) == 0) {
        messages.show(p.yearAsTyped() + QStringLiteral(" 年") + p.monthAsTyped() + QStringLiteral("月") + what(kind) +
                          QStringLiteral("不存在！！！"),
                      BoxKind::Notice);
        return DeleteRowsResult::NoRows;
    }
    if (messages.show(kQuestion, BoxKind::ConfirmDelete) != Answer::Ok) return DeleteRowsResult::Cancelled;
    const int nf = table.fieldIndex(fld::nf), yf = table.fieldIndex(fld::yf);
    const QString year = p.yearAsTyped().remove(QLatin1Char(' '));
    const QString month = QString::number(p.month);
    return removeMarked(
        dir, kind, table, [&](const Table& t, int r) { return inMonth(t, r, nf, yf, year, month); },
        QStringLiteral("删除%1年%2月%3").arg(year, month, what(kind)), messages, removed);
}

DeleteRowsResult deleteAllRows(const AppDir& dir, RowKind kind, Messages& messages, int* removed) {
    if (removed) *removed = 0;
    QString e;
    // Opened before the question: a table that cannot be had is reported without asking first.
    auto table = Table::open(catalogue::pathOf(dir, tableName(kind)), OpenMode::Exclusive, &e);
    if (!table) {
        messages.show(e, BoxKind::Notice);
        return DeleteRowsResult::Failed;
    }
    if (messages.show(kQuestion, BoxKind::ConfirmDelete) != Answer::Ok) return DeleteRowsResult::Cancelled;
    return removeMarked(
        dir, kind, *table, [](const Table&, int) { return true; }, QStringLiteral("全部删除") + what(kind), messages,
        removed);
}

} // namespace tess::maintenance
