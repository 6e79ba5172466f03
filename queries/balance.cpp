// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/balance.h"
#include "store/fields.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/required.h"

#include <array>
#include <string_view>
#include <vector>

namespace tess::queries {

namespace {

// Turns a month's balance table into a list of material lines with subtotal lines between them and
// a grand total at the end. loadBalanceMonth finds and opens the month's file, checks its fields
// and passes it to buildCodeTree, which sorts the rows that have figures, walks them in nested
// groups by the first 2 and 4 characters of the code, and adds the sums upwards level by level.
// TreeWriter holds the field positions of both tables, reads the figures and appends the lines.
// The list is built in a scratch table first, and the two filters at the end search the finished
// list.
constexpr int kFigures = 12;

// One running total. fig follows the order of balanceFigures(); the year-start pair stands apart
// because moves() does not look at it, so a material with only year-start figures gets no line.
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

// A material's code as the tree compares it. Codes are nearly always plain ASCII, whose
// characters are their bytes: those are compared as stored, without a QString per row; any
// other code is decoded, and compared as characters.
class Code {
public:
    Code() = default; // no field: empty
    // Holds a view of the stored bytes, not a copy, so the table must stay alive and unchanged as
    // long as the Code is used.
    Code(const Table& t, int row, int field) : bytes_(t.key(row, field)) {
        for (const char c : bytes_) {
            // The range leaves out the blank (0x20) as well, so a code with a blank inside is
            // decoded too; the byte comparison in samePrefix depends on that.
            if (c < 0x21 || c > 0x7e) {
                plain_ = false;
                text_ = t.trimmed(row, field);
                return;
            }
        }
    }
    // Same first n characters, a shorter code padded with blanks.
    bool samePrefix(const Code& o, int n) const {
        if (!plain_ || !o.plain_) return prefix(text(), n) == prefix(o.text(), n);
        // A code shorter than n gives its whole self: "12" against "1201" with n = 4 compares "12"
        // with "1201" and differs, just as the padded texts would.
        const std::string_view a = bytes_.substr(0, std::size_t(n)), b = o.bytes_.substr(0, std::size_t(n));
        return a == b; // ASCII codes have no blanks inside their first characters
    }
    // The prefix as a subtotal line names it: its first n characters, trimmed.
    QString prefixText(int n) const {
        return plain_ ? QString::fromLatin1(bytes_.substr(0, std::size_t(n))) : prefix(text_, n).trimmed();
    }
    QString text() const { return plain_ ? QString::fromLatin1(bytes_) : text_; }
    bool plain() const { return plain_; }
    std::string_view bytes() const { return bytes_; }

private:
    std::string_view bytes_;
    bool plain_ = true;
    QString text_;
};

// Looks up the field positions once, in the constructor, since the methods below need them for
// each row. A negative position means the table lacks the field.
class TreeWriter {
public:
    TreeWriter(const Table& month, Table& out) : out_(out) {
        for (int i = 0; i < kFigures; ++i) {
            inFig_[std::size_t(i)] = month.fieldIndex(balanceFigures()[i]);
            outFig_[std::size_t(i)] = out.fieldIndex(balanceFigures()[i]);
        }
        inCode_ = month.fieldIndex(fld::材料编号);
        outCode_ = out.fieldIndex(fld::材料编号);
        inNcsl_ = month.fieldIndex(fld::NCYESL);
        inNcje_ = month.fieldIndex(fld::NCYEJE);
        outNcsl_ = out.fieldIndex(fld::NCYESL);
        outNcje_ = out.fieldIndex(fld::NCYEJE);
        inJm_ = month.fieldIndex(fld::JM);
        outJm_ = out.fieldIndex(fld::JM);
    }
    // Only the code fields are required here; moves() and figures() pass over a figure whose
    // position is negative.
    bool sound() const { return inCode_ >= 0 && outCode_ >= 0; }

    // Whether a row has one of the twelve figures not 0; a number field's bytes tell.
    bool moves(const Table& t, int row) const {
        // Each figure is tested by itself, not their sum, so a row with 5 and -5 still counts as
        // moving.
        for (int i = 0; i < kFigures; ++i) {
            const int f = inFig_[std::size_t(i)];
            if (f < 0) continue;
            const FieldType type = t.fields()[std::size_t(f)].type;
            const bool numeric = type == FieldType::Numeric || type == FieldType::Float;
            if (numeric ? !t.isZero(row, f) : !t.number(row, f).isZero()) return true;
        }
        return false;
    }
    Sums read(const Table& t, int row) const {
        Sums s;
        for (int i = 0; i < kFigures; ++i) s.fig[std::size_t(i)] = t.number(row, inFig_[std::size_t(i)]);
        s.ncsl = t.number(row, inNcsl_);
        s.ncje = t.number(row, inNcje_);
        return s;
    }
    // Appends a material's line: its code and short code as stored.
    bool material(const Code& code, const Sums& s, const Code& jm, QString* error) {
        // The row exists before its fields are set, so a failure leaves a partly filled line in
        // the output. The caller has to drop the whole table then.
        const int r = out_.appendBlank();
        if (!set(r, outCode_, code, error) || !figures(r, s, false, error)) return false;
        if (outJm_ < 0 || (jm.plain() && jm.bytes().empty())) return true;
        return jm.plain() ? set(r, outJm_, jm, error)
                          : (jm.text().isEmpty() || out_.setText(r, outJm_, jm.text(), error));
    }
    // A code into a text field: its bytes when they fit, else through setText (and its message).
    bool set(int r, int field, const Code& c, QString* error) {
        const Field& f = out_.fields()[std::size_t(field)];
        if (c.plain() && f.type == FieldType::Char && c.bytes().size() <= std::size_t(f.width))
            return out_.setBytes(r, field, c.bytes(), error);
        return out_.setText(r, field, c.text(), error);
    }
    // Appends a subtotal line; `amountsOnly` for the grand total.
    bool line(const QString& code, const Sums& s, bool amountsOnly, QString* error) {
        const int r = out_.appendBlank();
        return out_.setText(r, outCode_, code, error) && figures(r, s, amountsOnly, error);
    }
    bool figures(int r, const Sums& s, bool amountsOnly, QString* error) {
        for (int i = 0; i < kFigures; ++i) {
            // Amounts are told from quantities by the ending of the field name. With amountsOnly,
            // the quantities and NCYESL stay as appendBlank left them.
            const bool isAmount = balanceFigures()[i].endsWith(QLatin1String("JE"));
            if (amountsOnly && !isAmount) continue;
            if (outFig_[std::size_t(i)] >= 0 &&
                !out_.setNumber(r, outFig_[std::size_t(i)], s.fig[std::size_t(i)], error))
                return false;
        }
        if (!amountsOnly && outNcsl_ >= 0 && !out_.setNumber(r, outNcsl_, s.ncsl, error)) return false;
        return outNcje_ < 0 || out_.setNumber(r, outNcje_, s.ncje, error);
    }
    // Public because buildCodeTree itself reads inCode_ and inJm_.
    int inCode_, outCode_, inNcsl_, inNcje_, outNcsl_, outNcje_, inJm_, outJm_;

private:
    Table& out_;
    std::array<int, kFigures> inFig_{}, outFig_{};
};

} // namespace

// The order is a contract: Sums::fig, inFig_ and outFig_ are indexed by it, and the list must have
// exactly kFigures names.
const QStringList& balanceFigures() {
    static const QStringList names = {fld::SYJZSL, fld::SYJZJE, fld::BYSRSL, fld::BYSRJE, fld::BYCKSL, fld::BYCKJE,
                                      fld::BNSRSL, fld::BNSRJE, fld::BNCKSL, fld::BNCKJE, fld::BYJZSL, fld::BYJZJE};
    return names;
}

// Three nested loops share r, and only the innermost moves it. Each group starts at a row that
// matches itself, so every pass uses up at least one row. Codes 010101, 010102 and 010201 give the
// first two lines, then "0101小计", then 010201 without a subtotal of its own, then "01合计" and the
// grand total.
bool buildCodeTree(const Table& month, Table& yeku, QString* error) {
    TreeWriter w(month, yeku);
    if (!w.sound()) {
        if (error) *error = QStringLiteral("余额表缺少字段 材料编号");
        return false;
    }
    // Materials with movements or balances, in code order.
    const Table sorted = month.sortedBy({w.inCode_}, [&w](const Table& t, int r) { return w.moves(t, r); });
    const int n = sorted.rowCount();
    std::vector<Code> codes;
    codes.reserve(std::size_t(n));
    for (int r = 0; r < n; ++r) codes.emplace_back(sorted, r, w.inCode_);
    Sums grand;
    int r = 0;
    while (r < n) {
        const int first1 = r;
        Sums level1;
        int groups2 = 0;
        while (r < n && codes[std::size_t(r)].samePrefix(codes[std::size_t(first1)], 2)) {
            const int first2 = r;
            Sums level2;
            int count = 0;
            while (r < n && codes[std::size_t(r)].samePrefix(codes[std::size_t(first2)], 4)) {
                const Sums s = w.read(sorted, r);
                level2.add(s);
                ++count;
                const Code jm = w.inJm_ >= 0 ? Code(sorted, r, w.inJm_) : Code();
                if (!w.material(codes[std::size_t(r)], s, jm, error)) return false;
                ++r;
            }
            // With a single material the subtotal would only repeat the line above it.
            if (count > 1 &&
                !w.line(codes[std::size_t(first2)].prefixText(4) + QStringLiteral("小计"), level2, false, error))
                return false;
            level1.add(level2);
            ++groups2;
        }
        // One level-2 group alone has the same sum as the whole level-1 group, so no line is
        // added, however many materials it has.
        if (groups2 > 1 &&
            !w.line(codes[std::size_t(first1)].prefixText(2) + QStringLiteral("合计"), level1, false, error))
            return false;
        grand.add(level1);
    }
    // Written even when no material qualifies; the list is then this one line with zero amounts.
    return w.line(QStringLiteral("总  计"), grand, true, error);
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
    QString why = missingField(*month, {fld::材料编号, fld::NCYESL, fld::NCYEJE});
    // Stops looking once a field is missing, so the message names the first one.
    for (const QString& f : balanceFigures())
        if (why.isEmpty()) why = missingField(*month, {f});
    if (!why.isEmpty()) {
        messages.show(why, BoxKind::PlainOk);
        return LoadOutcome::Failed;
    }
    // If a value does not fit, buildCodeTree stops half-way; the unfinished lines go with this
    // table and yeku is untouched.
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

QString balanceTitle(const Period& p) {
    return p.yearAsTyped() + QStringLiteral("年  ") + p.monthAsTyped().trimmed() +
           QStringLiteral("月 材料汇总明细台帐");
}

// The field position is taken from yeku now, so the predicate suits only tables with the same
// layout. Subtotal lines have no short code, so any typed text hides them.
RowPredicate balanceShortCodeFilter(const Table& yeku, const QString& typed) {
    const QString key = typed.trimmed().toUpper();
    if (key.isEmpty()) return {};
    const int jm = yeku.fieldIndex(fld::JM);
    return [key, jm](const Table& t, int r) { return t.trimmed(r, jm).toUpper().startsWith(key); };
}

// Subtotal lines carry their prefix in the code field and are searched like materials: typing 0101
// keeps "0101小计" but drops "01合计".
RowPredicate balanceCodeFilter(const Table& yeku, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) return {};
    const int code = yeku.fieldIndex(fld::材料编号);
    return [key, code](const Table& t, int r) { return t.trimmed(r, code).startsWith(key); };
}

} // namespace tess::queries
