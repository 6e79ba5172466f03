// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/slipbook.h"
#include "store/fields.h"

#include "store/catalogue.h"
#include "store/files.h"
#include "store/required.h"

#include <map>

namespace tess::slips {

// Fills `into` with four usable tables whatever the outcome, since a blank table still has its
// fields. The return value speaks for the working table alone: a code table that failed shows up
// only in `errors`, so a caller that needs to know must look there too.
bool openSlipTables(const AppDir& dir, SlipTables& into, QStringList* errors) {
    using catalogue::blank;
    QString error;
    auto w = Table::open(catalogue::pathOf(dir, u"wzku"), OpenMode::Exclusive, &error);
    // A table that opens but cannot be emptied is let go here, so both failures take the one path
    // below, with the message in `error`.
    if (w && !w->zap(&error)) w.reset();
    if (!w) {
        if (errors) *errors << error;
        into = {blank(u"wzku"), blank(u"kmdmku"), blank(u"sgdwku"), blank(u"hysbmku")};
        return false;
    }
    into.wzku = std::move(*w);
    const std::pair<const char16_t*, Table*> shared[] = {
        {u"kmdmku", &into.kmdmku}, {u"sgdwku", &into.sgdwku}, {u"hysbmku", &into.hysbmku}};
    for (auto [name, table] : shared) {
        QString e;
        if (auto t = Table::open(catalogue::pathOf(dir, QStringView(name)), OpenMode::Shared, &e)) {
            *table = std::move(*t);
        } else {
            *table = blank(name);
            if (errors) *errors << e;
        }
    }
    return true;
}

QString monthSlipPath(const AppDir& dir, const Period& p) { return findFile(dir.data(), p.slipFile()); }

// Asked both before a month is loaded and before it is written back. Date, summary, receiver,
// issuer and supplier are not in the list, so a file lacking one of those still passes.
QString missingSlipField(const Table& t) {
    return missingField(t, {fld::料单编号, fld::材料编号, fld::队伍编号, fld::收支, fld::单价, fld::数量, fld::金额});
}

// The working table is emptied before the month file is looked at, so a failure further on never
// leaves another month's lines standing under this period.
bool loadMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error) {
    if (!wzku.zap(error)) return false;
    const QString path = monthSlipPath(dir, p);
    if (path.isEmpty()) return true;
    auto month = Table::open(path, OpenMode::ReadOnly, error);
    if (!month) return false;
    // A line without these would be dropped as empty when the month is written back.
    if (const QString why = missingSlipField(*month); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    return wzku.appendFrom(*month, error);
}

// Each step returns at its first failure, and the log is ended last, so a failed write leaves the
// entry still recorded as unfinished. Packing comes before the writes: row numbers held from
// before the call no longer apply, even when the saving then fails.
bool finishMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error, WorkLog* log) {
    // Without them every line would look empty and be dropped.
    if (const QString why = missingSlipField(wzku); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    const int code = wzku.fieldIndex(fld::材料编号), slip = wzku.fieldIndex(fld::料单编号),
              amount = wzku.fieldIndex(fld::金额);
    // The amount decides, not the quantity: a line with quantity 0 and amount 12.50 stays, one
    // with quantity 5 and price 0 goes.
    wzku.markWhere([&](const Table& t, int r) {
        return t.number(r, amount).isZero() || t.key(r, code).empty() || t.key(r, slip).empty();
    });
    if (!wzku.pack(error)) return false;
    QString path = monthSlipPath(dir, p);
    // Must name the same file as monthTarget, which is the one the log watches for changes.
    if (path.isEmpty()) path = resolveFile(dir.data(), p.slipFile());
    // The month file is replaced whole or not at all; the working table's own file follows.
    if (!wzku.saveAs(path, error)) return false;
    if (!wzku.path().isEmpty() && !wzku.save(error)) return false;
    // The month file holds the work now; a failure to tidy the log loses nothing.
    if (log) log->end(nullptr);
    return true;
}

bool entryUnfinished(const WorkLog& log, const Period& p) {
    const auto o = log.unfinished(p);
    return o && (o->screen == kEntryScreen || o->screen == kAdjustScreen);
}

namespace {

// The file the month's lines are written to at "结束", whether or not it exists yet.
QString monthTarget(const AppDir& dir, const Period& p) {
    const QString path = monthSlipPath(dir, p);
    return path.isEmpty() ? resolveFile(dir.data(), p.slipFile()) : path;
}

} // namespace

// Compares against the path startMonth handed to the log, found by the same helper.
bool monthChangedSinceEntry(const AppDir& dir, const WorkLog& log, const Period& p) {
    return log.targetChanged(p, monthTarget(dir, p));
}

// The log begins only after the table is filled, so it starts from the loaded lines. A failed load
// returns before that and begins no log. Callers must read `warning` as well as the result.
bool startMonth(const AppDir& dir, const Period& p, const QString& screen, bool resume, Table& wzku, WorkLog& log,
                QString* error, QString* warning) {
    if (resume) {
        if (!log.recover(p, wzku, error)) return false;
    } else if (!loadMonth(dir, p, wzku, error)) {
        return false;
    }
    log.begin({screen, p}, wzku, warning, monthTarget(dir, p));
    return true;
}

// Digits count by their first character, the words only as a whole: "12" gives 收 and "25" gives 支,
// but "收入" is refused. A blank gives 收 although startLine sets new lines to 支.
std::optional<QString> normaliseDirection(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('1')) || t == QStringLiteral("收")) return QStringLiteral("收");
    if (t.startsWith(QLatin1Char('2')) || t == QStringLiteral("支")) return QStringLiteral("支");
    return std::nullopt;
}

std::optional<Decimal> lineAmount(const Decimal& price, const Decimal& quantity) {
    return Decimal::mulRounded(price, quantity, 2);
}

QString amountRefusal(const Table& lines, const Decimal& price, const Decimal& quantity) {
    const auto amount = lineAmount(price, quantity);
    QString error;
    // Two limits are tested in turn: the product must fit a Decimal at all, then the width of this
    // table's amount field. The order matters, as `*amount` may be read only once it has a value.
    if (!amount || !lines.formatNumber(lines.fieldIndex(fld::金额), *amount, &error)) return kAmountTooLarge;
    return {};
}

bool computeAmount(Table& lines, int row, QString* error) {
    const Decimal price = lines.number(row, fld::单价), quantity = lines.number(row, fld::数量);
    const QString refusal = amountRefusal(lines, price, quantity);
    // An empty refusal means lineAmount gave a value, so it can be dereferenced here. When the
    // figures are refused, the line keeps its earlier amount.
    if (refusal.isEmpty() && lines.setNumber(row, fld::金额, *lineAmount(price, quantity), nullptr)) return true;
    if (error) *error = refusal.isEmpty() ? kAmountTooLarge : refusal;
    return false;
}

// Both bounds are excluded: 9,999,999,999.99 passes, 10,000,000,000 does not, and negative amounts
// mirror this.
bool typedAmountFits(const Decimal& amount) {
    const Decimal limit(10'000'000'000LL, 0);
    return amount < limit && amount > -limit;
}

bool digitRefused(const QString& text, int cursor, int places, int wholeDigits) {
    const int dot = text.indexOf(QLatin1Char('.'));
    // With "12.34", the cursor at the end and 2 places, 5 - 2 - 1 = 2 decimals are already there,
    // so another is refused. A cursor before the point falls through to the whole-digit rule.
    if (dot >= 0 && cursor > dot) return text.size() - dot - 1 >= places;
    if (wholeDigits < 0) return false;
    int digits = 0;
    // Only digits count, so a minus sign takes no room: "-123" holds three.
    for (int i = 0; i < (dot < 0 ? text.size() : dot); ++i) digits += text.at(i).isDigit();
    return digits >= wholeDigits;
}

bool teamMissing(const Table& lines, int row) { return lines.number(row, fld::队伍编号).isZero(); }

void writeHeader(Table& lines, int row, const SlipHeader& h) {
    lines.setDate(row, fld::日期, h.date, nullptr);
    lines.setText(row, fld::料单编号, h.slip.trimmed(), nullptr);
    lines.setText(row, fld::收料人, h.receiver.trimmed(), nullptr);
    lines.setText(row, fld::发料人, h.issuer.trimmed(), nullptr);
    lines.setText(row, fld::HYSBH, h.supplier.trimmed(), nullptr);
}

void zeroFigures(Table& lines, int row) {
    for (const QString& fld : {fld::单价, fld::数量, fld::金额}) lines.setNumber(row, fld, Decimal(0, 0), nullptr);
}

// With its amount at 0, such a line is dropped by finishMonth unless it is given one.
void startLine(Table& lines, int row, const QString& slip) {
    lines.setText(row, fld::料单编号, slip, nullptr);
    lines.setText(row, fld::收支, QStringLiteral("支"), nullptr);
    zeroFigures(lines, row);
}

// Code, team, quantity and amount are not carried and stay as they were on `row`. The direction
// is, so a line below a 收 line becomes 收 too.
void carryLine(Table& lines, int row, int from) {
    for (const QString& fld :
         {fld::摘要, fld::单价, fld::收支, fld::料单编号, fld::收料人, fld::发料人, fld::HYSBH, fld::日期}) {
        const int i = lines.fieldIndex(fld);
        lines.setFromText(row, i, lines.display(from, i), nullptr);
    }
}

// A freshly zeroed line does not count, since its amount is 0 as well; a negative amount does.
bool isAdjustment(const Table& t, int row) {
    return t.number(row, fld::数量).isZero() && !t.number(row, fld::金额).isZero();
}

bool sameSlip(const Table& t, int row, const QString& slipNumber) {
    return t.trimmed(row, fld::料单编号) == slipNumber.trimmed();
}

QString totalText(const Table& t, const std::vector<int>& rows) {
    const int amount = t.fieldIndex(fld::金额);
    // Starting at two decimals, a slip with no lines left reads "0.00".
    Decimal sum(0, 2);
    for (int r : rows)
        if (!t.isDeleted(r)) sum += t.number(r, amount);
    return QString::fromStdString(sum.toString(2));
}

QString dateText(const QDate& d) {
    if (!d.isValid()) return {};
    return QStringLiteral("%1年%2月%3日")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

namespace {
QString money(const Decimal& d) { return QString::fromStdString(d.toString(2)); }
// A figure with its field's decimals; a blank field reads as 0.
QString figure(const Table& t, int row, const QString& field) {
    const int i = t.fieldIndex(field);
    if (i < 0) return {};
    return QString::fromStdString(t.number(row, i).toString(t.fields()[std::size_t(i)].decimals));
}
} // namespace

QStringList formatMonth(const Table& lines, const Table* materials, const Table* suppliers) {
    QStringList out;
    // Slips in the order their first line stands; lines in stored order.
    std::vector<QString> order;
    // The map sorts by number, so `order` keeps the file's sequence: lines of slips 7, 3, 7 print
    // slip 7 with two lines, then slip 3.
    std::map<QString, std::vector<int>> bySlip;
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (lines.isDeleted(r)) continue;
        const QString no = lines.trimmed(r, fld::料单编号);
        auto [it, fresh] = bySlip.try_emplace(no);
        if (fresh) order.push_back(no);
        it->second.push_back(r);
    }
    const int mCode = materials ? materials->fieldIndex(fld::材料编号) : -1;
    const int mName = materials ? materials->fieldIndex(fld::材料名称) : -1;
    const int sNo = suppliers ? suppliers->fieldIndex(fld::hysbh) : -1;
    const int sName = suppliers ? suppliers->fieldIndex(fld::hysmc) : -1;
    Decimal in(0, 2), outSum(0, 2);
    for (const QString& no : order) {
        const auto& rows = bySlip[no];
        // The first line speaks for the slip; a differing header on a later line is not shown.
        const int h = rows.front();
        const QDate d = lines.date(h, fld::日期);
        QString supplier = lines.trimmed(h, fld::HYSBH);
        if (!supplier.isEmpty() && suppliers && sNo >= 0) {
            // A number with no match is printed alone, without a name.
            const int s = suppliers->findFirst(sNo, supplier);
            if (s >= 0) supplier += QLatin1Char(' ') + suppliers->trimmed(s, sName);
        }
        out << QStringLiteral("料单 %1\t日期 %2\t供应商 %3\t收料人 %4\t发料人 %5")
                   .arg(no.isEmpty() ? QStringLiteral("（无编号）") : no,
                        d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(), supplier,
                        lines.trimmed(h, fld::收料人), lines.trimmed(h, fld::发料人));
        for (int r : rows) {
            QString name;
            if (materials && mCode >= 0) {
                const int m = materials->findFirst(mCode, lines.trimmed(r, fld::材料编号));
                if (m >= 0) name = materials->trimmed(m, mName);
            }
            const Decimal amount = lines.number(r, fld::金额);
            const QString dir = lines.trimmed(r, fld::收支);
            // A line with any other direction still counts in its slip's total but in neither
            // month sum, so the slip totals can add up to more than the two together.
            if (dir == QStringLiteral("收"))
                in += amount;
            else if (dir == QStringLiteral("支"))
                outSum += amount;
            // All eight values go in with one arg call, so a "%1" inside a summary or name is
            // printed as it stands and not filled in.
            QString line = QStringLiteral("  %1\t%2 %3\t单价 %4\t队伍 %5\t%6\t数量 %7\t金额 %8")
                               .arg(lines.trimmed(r, fld::摘要), lines.trimmed(r, fld::材料编号), name,
                                    figure(lines, r, fld::单价), figure(lines, r, fld::队伍编号), dir,
                                    figure(lines, r, fld::数量), money(amount));
            if (isAdjustment(lines, r)) line += QStringLiteral("\t调整");
            out << line;
        }
        out << QStringLiteral("  料单金额 %1").arg(totalText(lines, rows));
    }
    out << QStringLiteral("本月料单 %1 张\t收入金额 %2\t发出金额 %3").arg(order.size()).arg(money(in), money(outSum));
    return out;
}

} // namespace tess::slips
