// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audit of a folder's history (数据核对): every posted month worked out again by the posting
// and summary rules themselves, in memory, from its slips and the month before as stored, and
// set against the stored month balances, year ledger and team summaries. Nothing is written.

#include "store/appdir.h"
#include "store/period.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tess::period {

// One difference, or one month that cannot be checked.
struct AuditFinding {
    Period period;
    QString file;       // the stored table it is about (2025ye3.dbf)
    QString code, name; // the material; empty for a month that cannot be checked
    QString item;       // what differs: a figure's name (本月结存数量), 记录 or 明细行数
    QString stored, derived, difference;
    QString detail;         // where (the slip line, the team and direction), or why the month cannot be checked
    bool unchecked = false; // a month (or a year's table) that cannot be checked
    bool posting = true;    // mended by posting again (else by summarising again)

    QString line() const;
};

struct AuditReport {
    std::vector<AuditFinding> findings; // in month order; per material and table only its first month
    QStringList notes;                  // the months taken as opening balances
    int monthsChecked = 0;

    bool clean() const { return findings.empty(); }
    int differences() const;
    // Where mending starts: the first month whose balances or ledger differ, and whose summary.
    std::optional<Period> firstToPost() const;
    std::optional<Period> firstToSummarise() const;
    // The closing lines: the count and how to mend.
    QStringList closing() const;
    // Every finding's line, the notes, then the closing lines.
    QStringList lines() const;
};

// The years that hold period files, in order.
std::vector<int> auditYears(const AppDir& dir);

// Audits `year`, or every year of the folder when it is 0.
AuditReport auditFolder(const AppDir& dir, int year = 0);

} // namespace tess::period
