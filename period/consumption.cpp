// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/consumption.h"

#include "queries/export.h"
#include "queries/layouts.h"
#include "store/catalogue.h"
#include "store/fields.h"
#include "store/files.h"
#include "store/gbk.h"

#include <QFileInfo>

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tess::period {

namespace {

// Only shows the text; it does not end the caller. The callers here ignore the false, so each has
// to set the outcome and leave by itself.
bool stop(Messages& messages, const QString& text) {
    messages.show(text, BoxKind::Notice);
    return false;
}

// A table without a path has no file name to show, so the message calls it 表.
QString missingField(const Table& t, const QString& field) {
    const QString file = t.path().isEmpty() ? QStringLiteral("表") : QFileInfo(t.path()).fileName();
    return QStringLiteral("文件 %1 缺少字段“%2”").arg(file, field);
}

// One team's issues of one material.
struct Drawn {
    Decimal quantity, amount;
};

} // namespace

// Counts complete SL, JE, DWBH triples from 1 and stops at the first gap: with 1 to 3 and 5
// complete but DWBH(4) absent, the result is 3. Column numbers up to the result therefore have
// valid field indexes, which the filling loop relies on.
int teamCapacity(const Table& wzbb) {
    int i = 0;
    while (wzbb.fieldIndex(fld::SL(i + 1)) >= 0 && wzbb.fieldIndex(fld::JE(i + 1)) >= 0 &&
           wzbb.fieldIndex(fld::DWBH(i + 1)) >= 0)
        ++i;
    return i;
}

// How far this gets decides what wzbb holds: a missing balance or code field leaves it untouched,
// missing slips leave the balance rows with zero team figures, too many teams leave it empty.
// Failures without an outcome of their own return the report's default one.
ConsumptionReport computeConsumption(const Table* balance, const Table* slips, Table& wzbb, Messages& messages) {
    ConsumptionReport report;
    if (!balance) {
        stop(messages, noBalanceMessage());
        report.outcome = ConsumptionOutcome::NoBalance;
        return report;
    }
    const int code = wzbb.fieldIndex(fld::材料编号);
    const int balanceCode = balance->fieldIndex(fld::材料编号);
    if (code < 0 || balanceCode < 0) {
        stop(messages, missingField(code < 0 ? wzbb : *balance, fld::材料编号));
        return report;
    }

    // The balance rows in code order, team figures 0.
    QString error;
    // The balance file is kept in code order: then it is taken as it is, not sorted into a copy.
    bool ordered = true;
    // A null data pointer means no row has been seen yet. Equal neighbours count as ordered, so
    // codes 01, 02, 02 pass, while 02, 01 ends the loop and forces the sort.
    std::string_view last;
    for (int r = 0; r < balance->rowCount() && ordered; ++r) {
        if (balance->isDeleted(r)) continue;
        const std::string_view b = balance->bytes(r, balanceCode);
        ordered = last.data() == nullptr || !(b < last);
        last = b;
    }
    std::optional<Table> sorted;
    if (!ordered) sorted = balance->sortedBy({balanceCode});
    if (!wzbb.zap(&error) || !wzbb.appendFrom(sorted ? *sorted : *balance, &error)) {
        stop(messages, error);
        return report;
    }
    // The team figures read 0, not blank, in every dBase reader.
    for (int f = 0; f < wzbb.fieldCount(); ++f) {
        // Fields that the balance also has keep the values just appended; only wzbb's own fields
        // are set to 0, each with its own number of decimals.
        if (f == code || balance->fieldIndex(wzbb.fields()[std::size_t(f)].name) >= 0) continue;
        if (!wzbb.setNumberAll(f, Decimal(0, wzbb.fields()[std::size_t(f)].decimals), &error)) {
            stop(messages, error);
            return report;
        }
    }
    // Counted before the slips are looked at, so a NoSlips report still gives the number of
    // balance rows.
    report.rows = wzbb.rowCount();
    if (!slips) {
        stop(messages, noSlipsMessage());
        report.outcome = ConsumptionOutcome::NoSlips;
        return report;
    }
    const int slipCode = slips->fieldIndex(fld::材料编号), slipTeam = slips->fieldIndex(fld::队伍编号),
              slipDir = slips->fieldIndex(fld::收支), slipQty = slips->fieldIndex(fld::数量),
              slipAmount = slips->fieldIndex(fld::金额);
    for (const auto& [f, name] : {std::pair{slipCode, fld::材料编号},
                                  {slipTeam, fld::队伍编号},
                                  {slipDir, fld::收支},
                                  {slipQty, fld::数量},
                                  {slipAmount, fld::金额}}) {
        if (f < 0) {
            stop(messages, missingField(*slips, name));
            return report;
        }
    }

    // The month's issue lines totalled per team and material, teams ascending. The materials are
    // the slip file's own key bytes: no copy per line.
    std::string issue;
    gbk::encode(u"支", issue);
    // The inner keys are views into the slip table, so slips must stay alive and unchanged while
    // this map is used. The outer map's order assigns the columns: teams 3, 7 and 12 get columns
    // 1, 2 and 3.
    std::map<Decimal, std::unordered_map<std::string_view, Drawn>> byTeam;
    for (int r = 0; r < slips->rowCount(); ++r) {
        if (slips->isDeleted(r) || slips->key(r, slipDir) != issue) continue;
        // The entry is created on first use and then added to: two lines of 5 and 3 for the same
        // team and material give 8. A team counts towards the capacity even if none of its
        // materials has a balance row.
        Drawn& d = byTeam[slips->number(r, slipTeam)][slips->key(r, slipCode)];
        d.quantity += slips->number(r, slipQty);
        d.amount += slips->number(r, slipAmount);
    }
    const int capacity = teamCapacity(wzbb);
    // Checked before any team figure is written, because a column beyond the capacity has no
    // fields to write to. With room for 3 teams, a fourth refuses the whole report instead of
    // dropping a team.
    if (int(byTeam.size()) > capacity) {
        wzbb.zap(&error);
        report.rows = 0;
        stop(messages, QStringLiteral("本月领料的施工队伍有%1个，报表最多只能容纳%2个，不能统计")
                           .arg(byTeam.size())
                           .arg(capacity));
        report.outcome = ConsumptionOutcome::TooManyTeams;
        return report;
    }

    messages.status(countingStatus());
    int column = 0;
    for (const auto& [team, materials] : byTeam) {
        // Raised before use, since the field names count from 1. It is the team's place in the
        // order, not its number; the number goes into DWBH.
        ++column;
        const int sl = wzbb.fieldIndex(fld::SL(column)), je = wzbb.fieldIndex(fld::JE(column)),
                  dw = wzbb.fieldIndex(fld::DWBH(column));
        for (const auto& [material, drawn] : materials) {
            // A material issued without a row of the balance file is left out.
            const int row = wzbb.findFirstBytes(code, material);
            // The team still keeps its column, so later teams do not move up.
            if (row < 0) continue;
            if (!wzbb.setNumber(row, sl, drawn.quantity, &error) || !wzbb.setNumber(row, je, drawn.amount, &error) ||
                !wzbb.setNumber(row, dw, team, &error)) {
                stop(messages, error);
                return report;
            }
        }
    }
    report.teamColumns = column;

    // Rows with nothing to show are marked; the export skips them.
    std::vector<int> figures;
    for (int f = 0; f < wzbb.fieldCount(); ++f)
        if (f != code) figures.push_back(f);
    // One figure other than zero keeps a row, including those copied from the balance: a material
    // no team drew stays unmarked while it still has such a figure.
    report.marked = wzbb.markWhere([&](const Table& t, int row) {
        for (int f : figures)
            if (!t.isZero(row, f)) return false;
        return true;
    });
    messages.status(countedStatus());
    report.outcome = ConsumptionOutcome::Done;
    return report;
}

// An absent file is no error here: its table stays empty and computeConsumption reports it. Only a
// file that is found but cannot be opened gives nullopt. Slips are looked for only once a balance
// is open, as they are of no use without one.
std::optional<ConsumptionMonth> readConsumptionMonth(const AppDir& dir, const Period& p, Messages& messages) {
    QString error;
    ConsumptionMonth month;
    if (const QString path = findFile(dir.data(), p.balanceFile()); !path.isEmpty()) {
        // Only read: in place, not copied.
        month.balance = Table::openInPlace(path, &error);
        if (!month.balance) {
            stop(messages, error);
            return std::nullopt;
        }
    }
    if (const QString path = findFile(dir.data(), p.slipFile()); month.balance && !path.isEmpty()) {
        month.slips = Table::openInPlace(path, &error);
        if (!month.slips) {
            stop(messages, error);
            return std::nullopt;
        }
    }
    return month;
}

ConsumptionReport computeConsumption(const ConsumptionMonth& month, Table& wzbb, Messages& messages) {
    return computeConsumption(month.balance ? &*month.balance : nullptr, month.slips ? &*month.slips : nullptr, wzbb,
                              messages);
}

// The month is read before wzbb is opened or created, so an unreadable balance or slip file leaves
// wzbb as it was.
ConsumptionReport consumeMonth(const AppDir& dir, const Period& p, Messages& messages) {
    ConsumptionReport failed;
    QString error;
    const std::optional<ConsumptionMonth> month = readConsumptionMonth(dir, p, messages);
    if (!month) return failed;
    // The last report's rows are never read: the report starts from an empty wzbb.
    const QString wzbbPath = catalogue::pathOf(dir, u"wzbb");
    std::optional<Table> wzbb;
    if (QFileInfo::exists(wzbbPath))
        wzbb = Table::openEmptied(wzbbPath, &error);
    else if (Table::create(wzbbPath, catalogue::find(u"wzbb")->fields, &error))
        wzbb = Table::openEmptied(wzbbPath, &error);
    if (!wzbb) {
        stop(messages, error);
        return failed;
    }
    // Without a code field on either side nothing is computed, and wzbb keeps its rows.
    const std::optional<Table>& balance = month->balance;
    // Saving hangs on this flag and not on the outcome Done: NoSlips still saves the zeroed rows,
    // and TooManyTeams saves the emptied table. A missing balance makes the flag true, but the
    // NoBalance test below prevents that save.
    const bool refilled = !balance || (wzbb->fieldIndex(fld::材料编号) >= 0 && balance->fieldIndex(fld::材料编号) >= 0);
    ConsumptionReport report = computeConsumption(*month, *wzbb, messages);
    if (report.outcome != ConsumptionOutcome::NoBalance && refilled && !wzbb->save(&error)) {
        stop(messages, error);
        // Replaces even Done, since the computed rows did not reach the file.
        report.outcome = ConsumptionOutcome::Failed;
    }
    return report;
}

// Year 2025 and month " 3 " give 2025年3月, then three spaces, the organisation and the fixed
// ending; only the outer blanks of each part are trimmed.
QString consumptionTitle(const QString& yearText, const QString& monthText, const QString& organisation) {
    return yearText.trimmed() + QStringLiteral("年") + monthText.trimmed() + QStringLiteral("月   ") +
           organisation.trimmed() + QStringLiteral("物资材料消耗报表");
}

// When no layout can be made, it returns before the export starts, with the reason left in error.
bool writeConsumptionWorkbook(const Table& wzbb, int teamColumns, const Table& kmdmku, const Table& sgdwku,
                              const QString& title, const QString& path, QString* error,
                              queries::ExportResult* result) {
    auto layout = queries::consumptionLayout(wzbb, kmdmku, sgdwku, teamColumns, title, error);
    if (!layout) return false;
    return queries::exportRows(*layout, wzbb, queries::allRows(wzbb), path, error, result);
}

} // namespace tess::period
