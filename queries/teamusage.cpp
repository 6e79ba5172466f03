// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/teamusage.h"
#include "store/monthfile.h"
#include "store/fields.h"

#include "queries/ledger.h"
#include "store/files.h"
#include "store/period.h"

#include <algorithm>

namespace tess::queries {

// Loads one month's team summary and gives the row order, the filter and the titles for showing
// it. The loader fills the table, teamUsageOrder then lists its rows that are not deleted, and
// teamUsageFilter judges single rows, so order and filter are applied independently of each other.
bool loadTeamUsageMonth(const AppDir& dir, const Period& p, Table& hzku, Messages& messages) {
    // The file of that month number, whatever the number: months outside 1 to 12 have none.
    const QString year = p.yearAsTyped().trimmed();
    const QString path =
        year.isEmpty() ? QString() : findFile(dir.data(), QStringLiteral("%1HZ%2.dbf").arg(year).arg(p.month));
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月没有进行汇总!"), BoxKind::Notice);
        return false;
    }
    return loadRowsInto(path, hzku, messages);
}

std::vector<int> teamUsageOrder(const Table& hzku) {
    const int code = hzku.fieldIndex(fld::材料编号), team = hzku.fieldIndex(fld::队伍编号);
    std::vector<int> rows;
    for (int r = 0; r < hzku.rowCount(); ++r)
        if (!hzku.isDeleted(r)) rows.push_back(r);
    // Codes are compared as stored bytes and teams as numbers, so team 2 comes before team 10
    // under one code. The stable sort keeps the stored order of rows equal in both.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const std::string_view ca = hzku.bytes(a, code), cb = hzku.bytes(b, code);
        if (ca != cb) return ca < cb;
        return hzku.number(a, team) < hzku.number(b, team);
    });
    return rows;
}

// The field indices come from `hzku`, so the filter must be used on a table of the same structure.
// Team "2" with code "01" keeps team 2's rows whose code starts with 01.
RowPredicate teamUsageFilter(const Table& hzku, const QString& teamText, const QString& codeText) {
    const int code = hzku.fieldIndex(fld::材料编号), team = hzku.fieldIndex(fld::队伍编号);
    // An empty text counts as zero, and zero lets any team through.
    const Decimal number = textValue(teamText);
    const QString prefix = codeText.trimmed();
    return [=](const Table& t, int r) {
        if (!number.isZero() && t.number(r, team) != number) return false;
        return prefix.isEmpty() || t.trimmed(r, code).startsWith(prefix);
    };
}

QString teamName(const Table& sgdwku, const QString& teamText) {
    const int no = sgdwku.fieldIndex(fld::队伍编号), name = sgdwku.fieldIndex(fld::队伍名称);
    // A table without the team number field gives an empty name, as an unknown team does.
    const int hit = no >= 0 ? sgdwku.findFirst(no, textValue(teamText)) : -1;
    return hit >= 0 ? sgdwku.trimmed(hit, name) : QString();
}

QString teamUsageTitle(const Period& p) {
    return p.yearAsTyped().trimmed() + QStringLiteral(" 年 ") + p.monthAsTyped().trimmed() +
           QStringLiteral(" 月队伍领料情况一览表");
}

QString teamUsageFilteredTitle(const Period& p, const QString& team) {
    return p.yearAsTyped().trimmed() + QStringLiteral(" 年 ") + p.monthAsTyped().trimmed() + QStringLiteral("月") +
           team.trimmed() + QStringLiteral("领料情况一览表");
}

} // namespace tess::queries
