// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/printing.h"

#include "queries/balance.h"
#include "queries/ledger.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/fields.h"

#include <map>
#include <unordered_map>

namespace tess::queries::printing {

namespace {

int idx(const Table& t, const QString& name) { return t.fieldIndex(name); }

std::optional<Table> openRead(const QString& path, Messages& messages) {
    QString error;
    auto t = Table::open(path, OpenMode::ReadOnly, &error);
    if (!t) messages.show(error, BoxKind::PlainOk);
    return t;
}

// A period file of the year as typed (trimmed) and a month number; empty when missing.
QString periodPath(const AppDir& dir, const QString& yearText, const QString& infix, int month) {
    const QString year = yearText.trimmed();
    if (year.isEmpty()) return {};
    return findFile(dir.data(), year + infix + QString::number(month) + QStringLiteral(".dbf"));
}
QString detailPath(const AppDir& dir, const QString& yearText) {
    const QString year = yearText.trimmed();
    return year.isEmpty() ? QString() : findFile(dir.data(), year + QStringLiteral("MXKU.DBF"));
}

// Writes the kinds of ledger line into a fresh copy of dymxzku.
class LedgerWriter {
public:
    explicit LedgerWriter(Table& out) : out_(out) {
        date_ = idx(out, fld::日期);
        summary_ = idx(out, fld::摘要);
        code_ = idx(out, fld::材料编号);
        slip_ = idx(out, fld::料单编号);
        team_ = idx(out, fld::队伍编号);
        price_ = idx(out, fld::单价);
        inQ_ = idx(out, fld::收入数量);
        inA_ = idx(out, fld::收入金额);
        outQ_ = idx(out, fld::支出数量);
        outA_ = idx(out, fld::支出金额);
        balQ_ = idx(out, fld::结存数量);
        balA_ = idx(out, fld::结存金额);
    }
    QString error;

    bool broughtForward(const QString& code, const Decimal& q, const Decimal& a) {
        if (q.isZero() && a.isZero()) return true;
        const int r = start(QStringLiteral("上年结转"), code);
        return r >= 0 && set(r, balQ_, q) && set(r, balA_, a);
    }
    bool detail(const Table& d, int row, const QString& code) {
        const int r = start(d.text(row, d.fieldIndex(fld::摘要)), code);
        if (r < 0) return false;
        out_.setDate(r, date_, d.date(row, d.fieldIndex(fld::日期)), nullptr);
        const bool receipt = d.trimmed(row, d.fieldIndex(fld::收支)) == QStringLiteral("收");
        return out_.setText(r, slip_, d.text(row, d.fieldIndex(fld::料单编号)), &error) &&
               set(r, team_, d.number(row, d.fieldIndex(fld::队伍编号))) &&
               set(r, price_, d.number(row, d.fieldIndex(fld::单价))) &&
               set(r, receipt ? inQ_ : outQ_, d.number(row, d.fieldIndex(fld::数量))) &&
               set(r, receipt ? inA_ : outA_, d.number(row, d.fieldIndex(fld::金额)));
    }
    // The month total and accumulated lines from a balance row, when the month moved.
    bool monthLines(const Table& m, int row, const QString& code) {
        auto n = [&](const QString& f) { return m.number(row, m.fieldIndex(f)); };
        const Decimal sr = n(fld::BYSRSL), sa = n(fld::BYSRJE), cq = n(fld::BYCKSL), ca = n(fld::BYCKJE);
        if (sr.isZero() && sa.isZero() && cq.isZero() && ca.isZero()) return true;
        int r = start(QStringLiteral("本月合计"), code);
        if (r < 0 || !set(r, inQ_, sr) || !set(r, inA_, sa) || !set(r, outQ_, cq) || !set(r, outA_, ca)) return false;
        r = start(QStringLiteral("开累累计"), code);
        return r >= 0 && set(r, balQ_, n(fld::BYJZSL)) && set(r, balA_, n(fld::BYJZJE)) &&
               set(r, inQ_, n(fld::BNSRSL)) && set(r, inA_, n(fld::BNSRJE)) && set(r, outQ_, n(fld::BNCKSL)) &&
               set(r, outA_, n(fld::BNCKJE));
    }
    // The carried line: a positive closing goes out as an issue, a negative one comes back in
    // as a receipt of the opposite sign.
    bool carried(const QString& code, const Decimal& sign, const Decimal& q, const Decimal& a) {
        if (sign.isZero()) return true;
        const int r = start(QStringLiteral("结转下年"), code);
        if (r < 0) return false;
        if (sign > Decimal()) return set(r, outQ_, q) && set(r, outA_, a);
        return set(r, inQ_, -q) && set(r, inA_, -a);
    }

private:
    int start(const QString& summary, const QString& code) {
        const int r = out_.appendBlank();
        if (!out_.setText(r, summary_, summary, &error) || !out_.setText(r, code_, code, &error)) return -1;
        return r;
    }
    bool set(int r, int f, const Decimal& v) { return out_.setNumber(r, f, v, &error); }

    Table& out_;
    int date_, summary_, code_, slip_, team_, price_, inQ_, inA_, outQ_, outA_, balQ_, balA_;
};

bool anyOfSix(const Table& m, int row) {
    for (const QString* f : {&fld::BNSRSL, &fld::BNCKSL, &fld::BYJZSL, &fld::BNSRJE, &fld::BNCKJE, &fld::BYJZJE})
        if (!m.isZero(row, m.fieldIndex(*f))) return true;
    return false;
}

// The balance files of the year's months, each opened at most once; nullptr when missing.
class MonthFiles {
public:
    MonthFiles(const AppDir& dir, const QString& yearText) : dir_(dir), year_(yearText) {}
    const Table* month(int m) {
        auto it = files_.find(m);
        if (it == files_.end()) {
            std::optional<Table> t;
            const QString path = periodPath(dir_, year_, QStringLiteral("ye"), m);
            if (!path.isEmpty()) {
                QString error;
                t = Table::open(path, OpenMode::ReadOnly, &error);
                if (!t) error_ = error;
            }
            it = files_.emplace(m, std::move(t)).first;
        }
        return it->second ? &*it->second : nullptr;
    }
    // The material's row in month m's file, -1 when the file or the row is missing.
    int row(int m, const QString& code) {
        const Table* t = month(m);
        return t ? t->findFirst(t->fieldIndex(fld::材料编号), code) : -1;
    }
    QString error_;

private:
    const AppDir& dir_;
    QString year_;
    std::map<int, std::optional<Table>> files_;
};

Outcome replaceWith(Table& target, const Table& fresh, Messages& messages) {
    QString error;
    if (!target.zap(&error) || !target.appendFrom(fresh, &error)) {
        messages.show(error, BoxKind::PlainOk);
        return Outcome::Stopped;
    }
    return Outcome::Built;
}

Outcome failed(const QString& error, Messages& messages) {
    messages.show(error, BoxKind::PlainOk);
    return Outcome::Stopped;
}

} // namespace

Outcome checkLedgerFiles(const AppDir& dir, const Period& p, Messages& messages) {
    const QString yearText = p.yearAsTyped(), monthText = p.monthAsTyped();
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    bool ok = true;
    if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty()) {
        messages.show(yearText + QStringLiteral("年") + monthText + QStringLiteral("月材料汇总台帐不存在!"),
                      BoxKind::Notice);
        ok = false;
    }
    if (detailPath(dir, yearText).isEmpty()) {
        messages.show(yearText + QStringLiteral("年明细帐不存在!"), BoxKind::Notice);
        ok = false;
    }
    return ok ? Outcome::Built : Outcome::Stopped;
}

Outcome buildMaterialLedger(const AppDir& dir, const Period& p, const QString& codeText, Table& dymxzku,
                            Messages& messages) {
    const QString yearText = p.yearAsTyped(), monthText = p.monthAsTyped();
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    const QString ledgerPath = detailPath(dir, yearText);
    if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty() || ledgerPath.isEmpty())
        return Outcome::Skipped;

    const QString code = codeText.trimmed();
    auto codes = openRead(catalogue::pathOf(dir, u"kmdmku"), messages);
    if (!codes) return Outcome::Stopped;
    if (code.isEmpty() || codes->findFirst(codes->fieldIndex(fld::材料编号), code) < 0) {
        messages.show(QStringLiteral("材料编号") + codeText + QStringLiteral("科目库中不存在"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    MonthFiles months(dir, yearText);
    const Table* chosen = months.month(month);
    if (!chosen) return failed(months.error_, messages);
    const int row = months.row(month, code);
    if (row < 0 || !anyOfSix(*chosen, row)) {
        messages.show(QStringLiteral("此材料上年已结平"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto ledger = openRead(ledgerPath, messages);
    if (!ledger) return Outcome::Stopped;

    Table fresh = dymxzku.emptyCopy();
    LedgerWriter w(fresh);
    if (!w.broughtForward(code, chosen->number(row, chosen->fieldIndex(fld::NCYESL)),
                          chosen->number(row, chosen->fieldIndex(fld::NCYEJE))))
        return failed(w.error, messages);

    const int lc = ledger->fieldIndex(fld::材料编号), lm = ledger->fieldIndex(fld::月份);
    // The material's lines up to the month, by month; lines of one month in stored order.
    const Table lines = ledger->sortedBy({lm}, [&](const Table& t, int r) {
        const Decimal m = t.number(r, lm);
        return m <= Decimal::fromInt(month) && t.trimmed(r, lc) == code;
    });
    for (int r = 0; r < lines.rowCount();) {
        const Decimal m = lines.number(r, lm);
        for (; r < lines.rowCount() && lines.number(r, lm) == m; ++r)
            if (!w.detail(lines, r, code)) return failed(w.error, messages);
        const int mi = int(m.rescaled(0).value_or(Decimal()).units());
        if (const int br = months.row(mi, code); br >= 0 && !w.monthLines(*months.month(mi), br, code))
            return failed(w.error, messages);
    }
    if (month == 12) {
        const QString q = fld::BYJZSL, a = fld::BYJZJE;
        const Decimal cq = chosen->number(row, chosen->fieldIndex(q));
        if (!w.carried(code, cq, cq, chosen->number(row, chosen->fieldIndex(a)))) return failed(w.error, messages);
    }
    return replaceWith(dymxzku, fresh, messages);
}

Outcome buildWholeLedger(const AppDir& dir, const Period& p, Table& dymxzku, Messages& messages) {
    const QString yearText = p.yearAsTyped(), monthText = p.monthAsTyped();
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    const QString ledgerPath = detailPath(dir, yearText);
    if (periodPath(dir, yearText, QStringLiteral("ye"), month).isEmpty() || ledgerPath.isEmpty())
        return Outcome::Skipped;
    auto ledger = openRead(ledgerPath, messages);
    if (!ledger) return Outcome::Stopped;
    MonthFiles months(dir, yearText);
    const Table* chosen = months.month(month);
    if (!chosen) return failed(months.error_, messages);
    messages.status(QStringLiteral("正在作准备工作..."));

    const int cc = chosen->fieldIndex(fld::材料编号);
    const Table yeku = chosen->sortedBy({cc}, [](const Table& t, int r) { return anyOfSix(t, r); });

    // The materials' lines up to the month, each material's in stored order.
    const int lc = ledger->fieldIndex(fld::材料编号), lm = ledger->fieldIndex(fld::月份);
    const Decimal last = Decimal::fromInt(month);
    std::unordered_map<std::string, std::vector<int>> byCode;
    for (int r = 0; r < ledger->rowCount(); ++r) {
        if (ledger->isDeleted(r) || ledger->number(r, lm) > last) continue;
        byCode[std::string(ledger->key(r, lc))].push_back(r);
    }

    Table fresh = dymxzku.emptyCopy();
    LedgerWriter w(fresh);
    const int nq = yeku.fieldIndex(fld::NCYESL), na = yeku.fieldIndex(fld::NCYEJE), jq = yeku.fieldIndex(fld::BYJZSL);
    // mxzyeku: the material's row of the month of the last run, and whose row it is.
    int heldRow = -1;
    QString heldCode;
    for (int y = 0; y < yeku.rowCount(); ++y) {
        const QString code = yeku.trimmed(y, cc);
        if (!w.broughtForward(code, yeku.number(y, nq), yeku.number(y, na))) return failed(w.error, messages);
        const auto it = byCode.find(std::string(yeku.key(y, cc)));
        if (it != byCode.end()) {
            const std::vector<int>& rows = it->second;
            for (std::size_t i = 0; i < rows.size();) {
                const Decimal m = ledger->number(rows[i], lm);
                for (; i < rows.size() && ledger->number(rows[i], lm) == m; ++i)
                    if (!w.detail(*ledger, rows[i], code)) return failed(w.error, messages);
                const int mi = int(m.rescaled(0).value_or(Decimal()).units());
                heldRow = months.row(mi, code);
                heldCode = heldRow >= 0 ? code : QString();
                if (heldRow >= 0 && !w.monthLines(*months.month(mi), heldRow, code)) return failed(w.error, messages);
            }
        }
        // The carried line, for a material with detail lines: its December closing (which a
        // month posted again out of order would otherwise hide behind an earlier month's).
        if (month == 12 && heldRow >= 0 && heldCode == code) {
            const Decimal q = yeku.number(y, jq);
            if (!w.carried(code, q, q, yeku.number(y, yeku.fieldIndex(fld::BYJZJE)))) return failed(w.error, messages);
        }
    }
    const Outcome o = replaceWith(dymxzku, fresh, messages);
    if (o == Outcome::Built) messages.status(QStringLiteral("准备工作已结束,请打印..."));
    return o;
}

Outcome buildSummaryLedger(const AppDir& dir, const Period& p, Table& yeku, Messages& messages) {
    const QString yearText = p.yearAsTyped(), monthText = p.monthAsTyped();
    const int month = Period::monthValue(monthText);
    if (month < 1 || month > 12) return Outcome::Skipped;
    const QString path = periodPath(dir, yearText, QStringLiteral("ye"), month);
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月材料汇总帐台不存在!"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto file = openRead(path, messages);
    if (!file) return Outcome::Stopped;
    Table fresh = yeku.emptyCopy();
    QString error;
    if (!buildCodeTree(*file, fresh, &error)) return failed(error, messages);
    const int jm = fresh.fieldIndex(fld::JM);
    for (int r = 0; jm >= 0 && r < fresh.rowCount(); ++r) fresh.setBlank(r, jm);
    return replaceWith(yeku, fresh, messages);
}

QString summaryTitle(const Period& p) {
    return p.yearAsTyped().trimmed() + QStringLiteral(" 年") + p.monthAsTyped().trimmed() +
           QStringLiteral(" 月 材料汇总台帐");
}

Outcome buildTeamUsage(const AppDir& dir, const Period& p, const QString& teamText, Table& hzku, QString* teamName,
                       Messages& messages) {
    const QString yearText = p.yearAsTyped(), monthText = p.monthAsTyped();
    const Decimal team = textValue(teamText);
    if (teamName) {
        teamName->clear();
        QString error;
        if (auto teams = Table::open(catalogue::pathOf(dir, u"sgdwku"), OpenMode::ReadOnly, &error)) {
            const int r = teams->findFirst(teams->fieldIndex(fld::队伍编号), team);
            if (r >= 0) *teamName = teams->trimmed(r, teams->fieldIndex(fld::队伍名称));
        }
    }
    const QString path = periodPath(dir, yearText, QStringLiteral("HZ"), Period::monthValue(monthText));
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月没进行汇总!"), BoxKind::Notice);
        return Outcome::Stopped;
    }
    auto file = openRead(path, messages);
    if (!file) return Outcome::Stopped;
    const int tf = file->fieldIndex(fld::队伍编号);
    Table fresh = hzku.emptyCopy();
    QString error;
    if (!fresh.appendFrom(*file, &error, [&](const Table& t, int r) { return t.number(r, tf) == team; }))
        return failed(error, messages);
    return replaceWith(hzku, fresh, messages);
}

QString teamUsageTitle(const Period& p, const QString& teamName) {
    return p.yearAsTyped().trimmed() + QStringLiteral(" 年") + p.monthAsTyped().trimmed() + QStringLiteral(" 月") +
           teamName + QStringLiteral("材料用量统计表");
}

} // namespace tess::queries::printing
