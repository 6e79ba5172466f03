// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/opening.h"

#include "store/fields.h"
#include "store/files.h"
#include "store/required.h"

namespace tess::period {

// Fills a working table from a month's balance or summary file, or from the material codes when
// that file is absent, adjusts its figures or delete marks, and writes it back over the month's
// file. The loaders append, so the table must be empty before they run. The marking steps and the
// copy to the year's opening figures have to come before saveWorkOver(), which packs the table and
// finally empties it. Functions that can fail return false and pass the reason through `error`.
bool orderByCode(Table& work, QString* error) {
    Table sorted = work.sortedBy({work.fieldIndex(fld::材料编号)});
    // The sorted rows sit in a table of their own, so `work` can be emptied before they are copied
    // back.
    return work.zap(error) && work.appendFrom(sorted, error);
}

bool saveWorkOver(Table& work, const QString& dataDir, const QString& name, QString* error, WorkLog* log) {
    if (!work.pack(error) || !work.save(error)) return false;
    // copyFile() takes the file on disk, not the rows in memory, which is why the pack and save
    // come first. If the copy fails, the rows are still in `work` and the log entry stays open.
    if (!copyFile(work.path(), resolveFile(dataDir, name), error)) return false;
    // The period file holds the work now.
    if (log) log->end(nullptr);
    return work.zap(error) && work.save(error);
}

bool openingUnfinished(const WorkLog& log, const QString& screen, const Period& p) {
    const auto o = log.unfinished(p);
    // Work left on this period by the other opening screen does not count.
    return o && o->screen == screen;
}

bool resumeOpening(const WorkLog& log, const Period& p, Table& work, QString* error) {
    return log.recover(p, work, error);
}

bool loadOpeningBalances(Table& work, const Table& codes, const QString& dataDir, const Period& p, bool* fileExisted,
                         QString* error) {
    const QString file = findFile(dataDir, p.balanceFile());
    *fileExisted = !file.isEmpty();
    if (file.isEmpty()) return work.appendFrom(codes, error) && orderByCode(work, error);
    auto old = Table::open(file, OpenMode::ReadOnly, error);
    if (!old) return false;
    // Without these the rows would be written back without their code or closing figures.
    const QString why = missingField(*old, {fld::材料编号, fld::BYJZSL, fld::BYJZJE, fld::NCYESL, fld::NCYEJE});
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    // Rows of an existing file are not sorted here, unlike those taken from the codes.
    return work.appendFrom(*old, error);
}

bool clearBalanceFigures(Table& work, QString* error) {
    // NCYESL and NCYEJE are not in this list, so they keep their loaded values until
    // copyClosingToYearOpening() sets them.
    for (const QString* name : {&fld::SYJZSL, &fld::SYJZJE, &fld::BNSRSL, &fld::BNSRJE, &fld::BYSRSL, &fld::BYSRJE,
                                &fld::BNCKSL, &fld::BNCKJE, &fld::BYCKSL, &fld::BYCKJE, &fld::BYJZSL, &fld::BYJZJE}) {
        const int f = work.fieldIndex(*name);
        for (int r = 0; r < work.rowCount(); ++r)
            if (!work.setNumber(r, f, Decimal(), error)) return false;
    }
    return orderByCode(work, error);
}

QString balanceMismatchQuestion(const Table& work, const Table& codes, int row) {
    const Decimal qty = work.number(row, fld::BYJZSL);
    const Decimal amt = work.number(row, fld::BYJZJE);
    // Both zero or both nonzero counts as agreement: 12 and 30 pass, while 12 and 0 lead to a
    // question.
    if (qty.isZero() == amt.isZero()) return {};
    const QString code = work.trimmed(row, fld::材料编号);
    const int hit = codes.findFirst(codes.fieldIndex(fld::材料编号), code);
    // A code not found in `codes` leaves the name empty, and the question is still asked.
    const QString name = hit < 0 ? QString() : codes.trimmed(hit, fld::材料名称);
    const QString who = QStringLiteral("编号 ") + code + QStringLiteral(" ") + name;
    if (qty.isZero())
        return who + QStringLiteral(" 本月结存数量是0,本月结存金额等于") + QString::fromStdString(amt.toString(2)) +
               QStringLiteral("，请修改吗?");
    return who + QStringLiteral(" 本月结存数量等于") + QString::fromStdString(qty.toString(3)) +
           QStringLiteral(",本月结存金额是0，请修改吗?");
}

bool copyClosingToYearOpening(Table& work, QString* error) {
    const int sl = work.fieldIndex(fld::BYJZSL), je = work.fieldIndex(fld::BYJZJE);
    const int ncsl = work.fieldIndex(fld::NCYESL), ncje = work.fieldIndex(fld::NCYEJE);
    for (int r = 0; r < work.rowCount(); ++r) {
        if (work.isDeleted(r)) continue;
        if (!work.setNumber(r, ncsl, work.number(r, sl), error) || !work.setNumber(r, ncje, work.number(r, je), error))
            return false;
    }
    return true;
}

void markRowsWithoutCode(Table& work) {
    const int code = work.fieldIndex(fld::材料编号);
    // The code is trimmed, so one made only of spaces counts as missing too.
    work.markWhere([code](const Table& t, int r) { return t.trimmed(r, code).isEmpty(); });
}

bool loadOpeningSummary(Table& work, const Table& codes, const QString& dataDir, const Period& p, QString* error) {
    const QString file = findFile(dataDir, p.summaryFile());
    if (file.isEmpty()) {
        if (!work.appendFrom(codes, error)) return false;
    } else {
        auto old = Table::open(file, OpenMode::ReadOnly, error);
        if (!old) return false;
        // A row without its code or quantities would be dropped when the ledger is written.
        const QString why =
            missingField(*old, {fld::材料编号, fld::队伍编号, fld::收支, fld::本月数量, fld::本年数量, fld::累计数量});
        if (!why.isEmpty()) {
            if (error) *error = why;
            return false;
        }
        if (!work.appendFrom(*old, error)) return false;
    }
    return orderByCode(work, error);
}

void markRowsWithoutQuantity(Table& work) {
    const int q1 = work.fieldIndex(fld::本月数量), q2 = work.fieldIndex(fld::本年数量),
              q3 = work.fieldIndex(fld::累计数量);
    work.markWhere([=](const Table& t, int r) {
        // All three must be zero: 0, 0 and 5 keeps the row.
        return t.number(r, q1).isZero() && t.number(r, q2).isZero() && t.number(r, q3).isZero();
    });
}

} // namespace tess::period
