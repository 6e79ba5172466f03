// SPDX-License-Identifier: GPL-3.0-or-later
#include "plans/analysis.h"
#include "store/fields.h"

#include "plans/query.h"
#include "store/files.h"
#include "store/monthfile.h"
#include "store/period.h"
#include "store/requiredfields.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tess::plans {

namespace {

// Compares planned quantities with a month's recorded ones, one material code at a time.
// analysePlans first totals the plan rows up to a period into one analysis row per code, then
// walks the month table and puts its quantity on the row with the same code, adding a row where no
// plan has it. The map from code to row number links the two passes. monthAnalysis opens the right
// month file, runs this on an empty copy and replaces the caller's rows only on success.
bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// GBK bytes cut to at most `width`, never inside a two-byte character.
std::string_view cutTo(std::string_view bytes, int width) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // A lead byte of 0x81 or above takes the next byte with it. With width 5 and three
        // two-byte characters, the loop stops at 4, since 4 + 2 exceeds 5.
        const std::size_t step = static_cast<unsigned char>(bytes[at]) >= 0x81 ? 2 : 1;
        if (at + step > std::size_t(width)) break;
        at += step;
    }
    // A lone lead byte at the end steps one past the text, hence the min.
    return bytes.substr(0, std::min(at, bytes.size()));
}

} // namespace

QString missingBalanceMessage(const Period& p) { return missingMonthBookMessage(p, QStringLiteral("材料汇总台帐")); }

QString missingSummaryMessage(const Period& p) { return missingMonthBookMessage(p, QStringLiteral("队伍领料台帐")); }

bool analysePlans(const Table& cljhku, const Table& period, long long upTo, std::optional<int> team, Table& cljhclku,
                  QString* error, int* shortCodesCut) {
    if (shortCodesCut) *shortCodesCut = 0;
    RequiredFields p{cljhku, {}}, f{period, {}}, a{cljhclku, {}};
    const int pNf = p(fld::nf), pYf = p(fld::yf), pCode = p(fld::材料编号), pQty = p(fld::sjsl), pTeam = p(fld::dwbh),
              pJm = p(fld::jm);
    const int fCode = f(fld::材料编号);
    const int fQty = team ? f(fld::累计数量) : f(fld::BNSRSL);
    // Without a team these two fields are not looked up, so a balance file lacking them is not
    // reported as incomplete.
    const int fTeam = team ? f(fld::队伍编号) : -1, fDir = team ? f(fld::收支) : -1;
    const int aNf = a(fld::nf), aYf = a(fld::yf), aCode = a(fld::材料编号), aQty = a(fld::sjsl), aIn = a(fld::ljsrsl),
              aJm = a(fld::jm);
    // Must come before any field index is used, starting with the width read just below.
    for (const RequiredFields* x : {&p, &f, &a})
        if (!x->ok()) return fail(error, x->missing);
    const int jmWidth = cljhclku.fields()[std::size_t(aJm)].width;

    const Decimal teamNo = Decimal::fromInt(team.value_or(0));
    // Sorting by code puts equal codes side by side, which the grouping loop relies on. The period
    // limit is inclusive.
    const Table counted = cljhku.sortedBy({pCode}, [&](const Table& t, int r) {
        if (team && t.number(r, pTeam) != teamNo) return false;
        return periodNumber(t.text(r, pNf), t.text(r, pYf)) <= upTo;
    });

    if (!cljhclku.zap(error)) return false;
    // Analysis rows by code (trimmed), for the second pass.
    std::unordered_map<std::string, int> rowOf;
    for (int r = 0; r < counted.rowCount();) {
        const std::string key(counted.key(r, pCode));
        Decimal sum;
        int end = r;
        // Rows of A with 5 and 3 followed by B with 2 give two analysis rows, A with 8 and B with
        // 2. Year, month and short code come from the group's first row.
        for (; end < counted.rowCount() && counted.key(end, pCode) == key; ++end) sum += counted.number(end, pQty);
        const int o = cljhclku.appendBlank();
        // A short code wider than the field (an older plan table's) is cut to it, and said.
        const std::string_view jm = counted.key(r, pJm), shownJm = cutTo(jm, jmWidth);
        if (shownJm.size() < jm.size() && shortCodesCut) ++*shortCodesCut;
        if (!cljhclku.setBytes(o, aCode, key, error) || !cljhclku.setBytes(o, aNf, counted.key(r, pNf), error) ||
            !cljhclku.setBytes(o, aYf, counted.key(r, pYf), error) || !cljhclku.setBytes(o, aJm, shownJm, error) ||
            !cljhclku.setNumber(o, aQty, sum, error) || !cljhclku.setNumber(o, aIn, Decimal(), error))
            return false;
        // A blank code is kept out of the map, so blank month rows never join the blank plan row;
        // each gets a row of its own.
        if (!key.empty()) rowOf.try_emplace(key, o);
        r = end;
    }

    const QString issue = QStringLiteral("支");
    for (int r = 0; r < period.rowCount(); ++r) {
        // Zero rows are skipped, so they neither add a row nor overwrite a quantity already set.
        if (period.isDeleted(r) || period.isZero(r, fQty)) continue;
        if (team && (period.number(r, fTeam) != teamNo || period.trimmed(r, fDir) != issue)) continue;
        const std::string key(period.key(r, fCode));
        auto hit = key.empty() ? rowOf.end() : rowOf.find(key);
        int o;
        if (hit != rowOf.end()) {
            o = hit->second;
        } else {
            o = cljhclku.appendBlank();
            if (!cljhclku.setBytes(o, aCode, key, error) || !cljhclku.setNumber(o, aQty, Decimal(), error))
                return false;
            if (!key.empty()) rowOf.emplace(key, o);
        }
        // The quantity is set, not added: if several counted rows share a code, the last one
        // stands.
        if (!cljhclku.setNumber(o, aIn, period.number(r, fQty), error)) return false;
    }
    return true;
}

Outcome monthAnalysis(const AppDir& dir, const Period& p, std::optional<int> team, const Table& cljhku, Table& cljhclku,
                      Messages& messages) {
    // Year 1998 and month 3 give 1998YE3.DBF, or 1998HZ3.DBF for a team; the month is not padded.
    const QString name = p.yearAsTyped().trimmed() + (team ? QStringLiteral("HZ") : QStringLiteral("YE")) +
                         QString::number(p.month) + QStringLiteral(".DBF");
    bool missing = false;
    auto period =
        openMonthFile(dir, p, name, team ? missingSummaryMessage(p) : missingBalanceMessage(p), messages, &missing);
    if (!period) return missing ? Outcome::Missing : Outcome::Failed;
    QString error;
    // analysePlans empties its target before filling it, so working on a copy keeps the old
    // analysis when a later step fails.
    Table fresh = cljhclku.emptyCopy();
    int cut = 0;
    if (!analysePlans(cljhku, *period, periodNumber(p.yearAsTyped(), p.monthAsTyped()), team, fresh, &error, &cut) ||
        !replaceRows(cljhclku, fresh, &error)) {
        messages.show(error, BoxKind::Ok);
        return Outcome::Failed;
    }
    // Shortened codes are only a notice: the analysis is already in place and the outcome is still
    // Done.
    if (cut > 0)
        messages.show(QStringLiteral("有 %1 种材料的计划简码超过 %2 个字符，分析表中只列出前 %2 个字符")
                          .arg(cut)
                          .arg(fresh.fields()[std::size_t(fresh.fieldIndex(fld::jm))].width),
                      BoxKind::Ok);
    return Outcome::Done;
}

} // namespace tess::plans
