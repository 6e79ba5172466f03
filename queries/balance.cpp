/*
 * Builds the material balance of a month as a flat list of lines with subtotals by code prefix,
 * and supplies title and search filters for it. Loading finds the month's file, checks that the
 * needed fields are there, builds the whole list in a separate table and then replaces the
 * caller's rows. The tree is made in a single pass over rows sorted by code, so equal prefixes
 * stand together and sums can be closed as soon as a prefix changes. A helper keeps the field
 * positions of both tables and does the reading and writing.
 */
#include "queries/balance.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/required.h"

#include <array>

namespace tess::queries {

namespace {

// Must equal the number of names in balanceFigures(): the loops index that list up to this bound.
constexpr int kFigures = 12;

// The figures of one line or group, by position in balanceFigures(). The year-start pair stands
// apart because it is summed but does not decide whether a material is listed.
struct Sums {
    std::array<Decimal, kFigures> fig{};
    Decimal ncsl, ncje;
    void add(const Sums& o) {
        for (int i = 0; i < kFigures; ++i) fig[std::size_t(i)] += o.fig[std::size_t(i)];
        ncsl += o.ncsl;
        ncje += o.ncje;
    }
};

// Fixed-width prefix of a code: the first n characters, padded with blanks.
QString prefix(const QString& code, int n) { return code.left(n).leftJustified(n, QLatin1Char(' ')); }

// Looks the field positions up once for both tables, so that rows are handled by index. It holds a
// reference to the output table, which must outlive it.
class TreeWriter {
public:
    TreeWriter(const Table& month, Table& out) : out_(out) {
        for (int i = 0; i < kFigures; ++i) {
            inFig_[std::size_t(i)] = month.fieldIndex(balanceFigures()[i]);
            outFig_[std::size_t(i)] = out.fieldIndex(balanceFigures()[i]);
        }
        inCode_ = month.fieldIndex(u"材料编号");
        outCode_ = out.fieldIndex(u"材料编号");
        inNcsl_ = month.fieldIndex(u"NCYESL");
        inNcje_ = month.fieldIndex(u"NCYEJE");
        outNcsl_ = out.fieldIndex(u"NCYESL");
        outNcje_ = out.fieldIndex(u"NCYEJE");
        inJm_ = month.fieldIndex(u"JM");
        outJm_ = out.fieldIndex(u"JM");
    }
    // Only the code fields are tested. loadBalanceMonth() checks the other input fields itself,
    // and line() passes over figures the output lacks.
    bool sound() const { return inCode_ >= 0 && outCode_ >= 0; }

    // Uses the positions found in the month table, so `t` must have the same structure, as the
    // sorted copy has.
    Sums read(const Table& t, int row) const {
        Sums s;
        for (int i = 0; i < kFigures; ++i) s.fig[std::size_t(i)] = t.number(row, inFig_[std::size_t(i)]);
        s.ncsl = t.number(row, inNcsl_);
        s.ncje = t.number(row, inNcje_);
        return s;
    }
    // Appends one line; `amountsOnly` for the grand total.
    bool line(const QString& code, const Sums& s, const QString& jm, bool amountsOnly, QString* error) {
        // The row is appended before its values are set, so a failure leaves a partly filled row
        // behind. loadBalanceMonth() therefore builds into a table it can throw away.
        const int r = out_.appendBlank();
        if (!out_.setText(r, outCode_, code, error)) return false;
        for (int i = 0; i < kFigures; ++i) {
            // Amounts are told from quantities by the end of the field name: in the grand total
            // BYSRJE is written and BYSRSL is left out, since quantities of different materials do
            // not add up to anything.
            const bool isAmount = balanceFigures()[i].endsWith(QLatin1String("JE"));
            if (amountsOnly && !isAmount) continue;
            if (outFig_[std::size_t(i)] >= 0 && !out_.setNumber(r, outFig_[std::size_t(i)], s.fig[std::size_t(i)], error))
                return false;
        }
        if (!amountsOnly && outNcsl_ >= 0 && !out_.setNumber(r, outNcsl_, s.ncsl, error)) return false;
        if (outNcje_ >= 0 && !out_.setNumber(r, outNcje_, s.ncje, error)) return false;
        if (!jm.isEmpty() && outJm_ >= 0 && !out_.setText(r, outJm_, jm, error)) return false;
        return true;
    }
    int inCode_, outCode_, inNcsl_, inNcje_, outNcsl_, outNcje_, inJm_, outJm_;

private:
    Table& out_;
    std::array<int, kFigures> inFig_{}, outFig_{};
};

} // namespace

const QStringList& balanceFigures() {
    static const QStringList names = {
        QStringLiteral("SYJZSL"), QStringLiteral("SYJZJE"), QStringLiteral("BYSRSL"), QStringLiteral("BYSRJE"),
        QStringLiteral("BYCKSL"), QStringLiteral("BYCKJE"), QStringLiteral("BNSRSL"), QStringLiteral("BNSRJE"),
        QStringLiteral("BNCKSL"), QStringLiteral("BNCKJE"), QStringLiteral("BYJZSL"), QStringLiteral("BYJZJE")};
    return names;
}

// Codes 0101001, 0101002 and 0102001 give two details, "0101小计", one detail without a subtotal,
// then "01合计" because there were two groups, and last "总  计".
bool buildCodeTree(const Table& month, Table& yeku, QString* error) {
    TreeWriter w(month, yeku);
    if (!w.sound()) {
        if (error) *error = QStringLiteral("余额表缺少字段 材料编号");
        return false;
    }
    // Materials with movements or balances, in code order.
    const Table sorted = month.sortedBy({w.inCode_}, [&w](const Table& t, int r) {
        // A row with nothing but year-start figures is dropped here, and so is missing from the
        // sums as well.
        const Sums s = w.read(t, r);
        for (const Decimal& d : s.fig)
            if (!d.isZero()) return true;
        return false;
    });
    Sums grand;
    int r = 0;
    const int n = sorted.rowCount();
    while (r < n) {
        const QString p1 = prefix(sorted.trimmed(r, w.inCode_), 2);
        Sums level1;
        int groups2 = 0;
        // The three loops share `r`, and only the innermost advances it. Each inner loop runs at
        // least once, as its prefix was taken from row `r` itself, so the outer ones cannot stand
        // still.
        while (r < n && prefix(sorted.trimmed(r, w.inCode_), 2) == p1) {
            const QString p2 = prefix(sorted.trimmed(r, w.inCode_), 4);
            Sums level2;
            int count = 0;
            while (r < n && prefix(sorted.trimmed(r, w.inCode_), 4) == p2) {
                const Sums s = w.read(sorted, r);
                level2.add(s);
                ++count;
                if (!w.line(sorted.trimmed(r, w.inCode_), s, w.inJm_ >= 0 ? sorted.trimmed(r, w.inJm_) : QString(), false,
                            error))
                    return false;
                ++r;
            }
            if (count > 1 && !w.line(p2.trimmed() + QStringLiteral("小计"), level2, {}, false, error)) return false;
            // Added whether or not a subtotal line was written, so single materials still count in
            // the higher levels.
            level1.add(level2);
            ++groups2;
        }
        if (groups2 > 1 && !w.line(p1.trimmed() + QStringLiteral("合计"), level1, {}, false, error)) return false;
        grand.add(level1);
    }
    // Written even when no material is left: the list is then this one line with zero amounts.
    return w.line(QStringLiteral("总  计"), grand, {}, true, error);
}

LoadOutcome loadBalanceMonth(const AppDir& dir, const Period& p, Table& yeku, Messages& messages) {
    const QString path = findFile(dir.data(), p.balanceFile());
    if (path.isEmpty()) {
        messages.show(QStringLiteral("本月材料汇总台帐不存在!"), BoxKind::Notice);
        return LoadOutcome::Missing;
    }
    QString error;
    auto month = Table::open(path, OpenMode::ReadOnly, &error);
    if (!month) {
        messages.show(error, BoxKind::PlainOk);
        return LoadOutcome::Failed;
    }
    // Every figure of the tree comes from these.
    QString why = missingField(*month, {u"材料编号", u"NCYESL", u"NCYEJE"});
    // The loop keeps the first missing field found and reports that one.
    for (const QString& f : balanceFigures())
        if (why.isEmpty()) why = missingField(*month, {f});
    if (!why.isEmpty()) {
        messages.show(why, BoxKind::PlainOk);
        return LoadOutcome::Failed;
    }
    Table fresh = yeku.emptyCopy();
    if (!buildCodeTree(*month, fresh, &error)) {
        messages.show(error, BoxKind::PlainOk);
        return LoadOutcome::Failed;
    }
    // The lines replace the old ones only once all are built.
    if (!yeku.zap(&error) || !yeku.appendFrom(fresh, &error)) {
        messages.show(error, BoxKind::PlainOk);
        return LoadOutcome::Failed;
    }
    return LoadOutcome::Loaded;
}

QString balanceTitle(const QString& yearText, const QString& monthText) {
    return yearText + QStringLiteral("年  ") + monthText.trimmed() + QStringLiteral("月 材料汇总明细台帐");
}

RowPredicate balanceShortCodeFilter(const Table& yeku, const QString& typed) {
    const QString key = typed.trimmed().toUpper();
    if (key.isEmpty()) return {};
    const int jm = yeku.fieldIndex(u"JM");
    // The field position is captured, not the table, so the filter suits tables with the same
    // field order as `yeku`.
    return [key, jm](const Table& t, int r) { return t.trimmed(r, jm).toUpper().startsWith(key); };
}

RowPredicate balanceCodeFilter(const Table& yeku, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) return {};
    const int code = yeku.fieldIndex(u"材料编号");
    return [key, code](const Table& t, int r) { return t.trimmed(r, code).startsWith(key); };
}

} // namespace tess::queries
