// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/period.h"

namespace tess {

// Turns the text of the year and month boxes into a period and builds file names from its numbers.
// fromBoxes rejects invalid input, while typed accepts it, with 0 for text that is not a number.
int Period::yearValue(const QString& yearText) {
    bool ok = false;
    const int y = yearText.trimmed().toInt(&ok);
    return ok ? y : 0;
}

int Period::monthValue(const QString& monthText) {
    bool ok = false;
    const int m = monthText.trimmed().toInt(&ok);
    return ok ? m : 0;
}

std::optional<Period> Period::fromBoxes(const QString& yearText, const QString& monthText) {
    const QString y = yearText.trimmed();
    if (y.size() != 4) return std::nullopt;
    // toInt would also take a sign, so "+205" has to be stopped here although it is four
    // characters long.
    for (const QChar c : y) {
        if (c.unicode() < '0' || c.unicode() > '9') return std::nullopt;
    }
    const int year = y.toInt();
    const int month = monthValue(monthText);
    if (year < 2000 || month < 1 || month > 12) return std::nullopt;
    return Period{year, month, yearText, monthText};
}

Period Period::typed(const QString& yearText, const QString& monthText) {
    // An empty box is quoted empty, not as the number 0.
    const auto kept = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
    // A null text would make yearAsTyped() and monthAsTyped() fall back to the number, so null
    // becomes an empty, non-null string.
    return Period{yearValue(yearText), monthValue(monthText), kept(yearText), kept(monthText)};
}

// January 2005 gives December 2004; the typed texts stay null, so the result is quoted by its
// numbers.
Period Period::previous() const { return month == 1 ? Period{year - 1, 12} : Period{year, month - 1}; }

QString Period::slipFile() const { return QStringLiteral("%1WZ%2.dbf").arg(year).arg(month); }
QString Period::balanceFile() const { return QStringLiteral("%1ye%2.dbf").arg(year).arg(month); }
QString Period::summaryFile() const { return QStringLiteral("%1hz%2.dbf").arg(year).arg(month); }
QString Period::detailFile() const { return QStringLiteral("%1MXKU.DBF").arg(year); }

QString Period::previousBalanceFile() const {
    // January's predecessor is spelled in capitals, 2004YE12.DBF, where balanceFile() would give
    // 2004ye12.dbf.
    if (month == 1) return QStringLiteral("%1YE12.DBF").arg(year - 1);
    return previous().balanceFile();
}

QString Period::previousSummaryFile() const {
    if (month == 1) return QStringLiteral("%1HZ12.DBF").arg(year - 1);
    return previous().summaryFile();
}

} // namespace tess
