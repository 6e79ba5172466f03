// SPDX-License-Identifier: GPL-3.0-or-later
#include "slips/slipprint.h"

#include "store/files.h"
#include "store/period.h"
#include "store/fields.h"

namespace tess::slips {

// Turns one slip of a month into a printable form. loadSlipMonth fills the working table,
// prepareSlip picks the slip's rows, totals and pages them into a SlipPrint, with amountInWords
// spelling the total, and slipReport binds that result to slipLayout. The steps run in this order
// because SlipPrint holds row numbers of the working table, which no longer fit once the table is
// reloaded.
QString amountInWords(const Decimal& amount) {
    static const QString numerals = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // Nineteen places, as many as the digits of the largest 64-bit count of cents, so the index of
    // the first unit never goes negative.
    static const QString units = QStringLiteral("亿仟佰拾万仟佰拾亿仟佰拾万仟佰拾元角分");
    const Decimal cents = amount.rescaled(2).value_or(Decimal(0, 2));
    std::int64_t v = cents.units();
    QString t;
    // The digits have no place for a sign; the clerk's form writes 负 before the words.
    if (v < 0) {
        t = QStringLiteral("负");
        // INT64_MIN has no positive counterpart and negating it would overflow, so it is worded
        // one cent short.
        v = v == INT64_MIN ? INT64_MAX : -v;
    }
    const QString digits = QString::number(v);
    // Units align at the right: 100530 has six digits, so first is 13 and the leading 1 takes 仟.
    const int first = int(units.size()) - int(digits.size());
    int zeros = 0;
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits[i].unicode() - '0';
        const QChar unit = units[first + i];
        if (d == 0) {
            // A zero prints no numeral, but 亿 and 元 still close their group; 万 is dropped right
            // after 亿, so 100000000.00 gives 壹亿元整.
            if (unit == QChar(u'亿') || unit == QChar(u'元'))
                t += unit;
            else if (unit == QChar(u'万') && !t.endsWith(QChar(u'亿')))
                t += unit;
            ++zeros;
        } else {
            // A run of zeros becomes one 零, written only when a non-zero digit follows: 1000.50
            // gives 壹仟元零伍角整.
            if (zeros > 0) t += numerals[0];
            t += numerals[d];
            t += unit;
            zeros = 0;
        }
    }
    if (digits.endsWith(QLatin1Char('0'))) t += QStringLiteral("整");
    return t;
}

namespace {

using report::Align;
using report::band;
using report::column;
using report::figure;
using report::Layout;

QString periodPath(const AppDir& dir, const QString& yearText, int month) {
    const QString year = yearText.trimmed();
    if (year.isEmpty() || month < 1) return {};
    return findFile(dir.data(), year + QStringLiteral("WZ") + QString::number(month) + QStringLiteral(".dbf"));
}

} // namespace

bool loadSlipMonth(const AppDir& dir, const Period& p, Table& wzku, QString* error) {
    // Emptied before the path is looked up, so a month without a file does not keep the rows
    // loaded before.
    if (!wzku.zap(error)) return false;
    const QString path = periodPath(dir, p.yearAsTyped(), p.month);
    if (path.isEmpty()) return true;
    auto file = Table::open(path, OpenMode::ReadOnly, error);
    return file && wzku.appendFrom(*file, error);
}

bool prepareSlip(Table& wzku, const QString& slipText, SlipPrint* print, int* dyldyh, QString* error) {
    const QString n = slipText.trimmed();
    const int sf = wzku.fieldIndex(fld::料单编号), af = wzku.fieldIndex(fld::金额), ff = wzku.fieldIndex(fld::fz);
    SlipPrint p;
    p.total = Decimal(0, 2);
    for (int r = 0; r < wzku.rowCount(); ++r) {
        if (wzku.isDeleted(r) || wzku.trimmed(r, sf) != n) continue;
        p.rows.push_back(r);
        p.total += wzku.number(r, af);
    }
    p.lines = int(p.rows.size());
    for (int i = 0; i < p.lines; ++i)
        if (!wzku.setNumber(p.rows[std::size_t(i)], ff, Decimal::fromInt(i / kSlipLinesPerPage + 1), error))
            return false;
    // Subtracting one first keeps a full last page from adding another: 20 lines give 2 pages, 23
    // give 3.
    if (p.lines > 0 && dyldyh) *dyldyh = (p.lines - 1) / kSlipLinesPerPage + 1;
    // With 23 lines the rest is 3, so seven blanks join page 3. They carry the slip number, so
    // preparing the same table again would count them as lines.
    if (const int rest = p.lines % kSlipLinesPerPage; rest != 0) {
        const Decimal page = Decimal::fromInt(p.lines / kSlipLinesPerPage + 1);
        for (int i = rest; i < kSlipLinesPerPage; ++i) {
            const int r = wzku.appendBlank();
            if (!wzku.setText(r, sf, n, error) || !wzku.setNumber(r, ff, page, error)) return false;
            p.rows.push_back(r);
        }
    }
    p.words = amountInWords(p.total);
    // Handed over only on success; after a failure `print` is untouched, though `fz` and `dyldyh`
    // may already have changed.
    if (print) *print = std::move(p);
    return true;
}

QString slipPeriodText(const Period& p) {
    return p.yearAsTyped() + QStringLiteral("年   ") + p.monthAsTyped() + QStringLiteral("月 ");
}

Layout slipLayout() {
    Layout l;
    l.name = QStringLiteral("dyld1");
    l.title = QStringLiteral("材 料 单");
    l.header = {band("单位：{vdwmc}", "{SJ}", "料单号：{料单编号}"),
                band("日期：{日期}", "", "第 {page} 页 共 {pages} 页")};
    l.columns = {column("材料编号", "材料编号", 16), column("kmdmku.材料名称", "材料名称", 32),
                 column("kmdmku.规格", "规格", 20),  column("kmdmku.单位", "单位", 12, Align::Center),
                 column("摘要", "摘要", 22),         column("收支", "收支", 10, Align::Center),
                 figure("队伍编号", "队伍", 10),     figure("单价", "单价", 20),
                 figure("数量", "数量", 19),         figure("金额", "金额", 22)};
    // Index 6 is 队伍编号; a column inserted before it shifts this index.
    l.columns[6].align = Align::Center;
    l.rowHeight = 8;
    // Must equal kSlipLinesPerPage, by which prepareSlip numbers and fills the pages.
    l.rowsPerPage = 10;
    l.footer = {band("合计金额（大写）：{HJDX}", "", "合计：{HJXX}"),
                band("收料人：{收料人}", "发料人：{发料人}", "供应商编号：{HYSBH}")};
    return l;
}

std::unique_ptr<report::Report> slipReport(const QString& appDir, const QString& vdwmc, const Table& wzku,
                                           const Table& kmdmku, const SlipPrint& slip, const QString& slipText,
                                           const QString& sj, int dyldyh, QString* warning, QString* error) {
    // A slip without lines still prints its one empty form.
    auto r = report::makeReport(slipLayout(), appDir, wzku,
                                {{QStringLiteral("kmdmku"), &kmdmku, fld::材料编号, fld::材料编号}}, slip.rows, warning,
                                error);
    if (r) {
        r->setOrganisation(vdwmc);
        r->setVariable(QStringLiteral("SJ"), sj);
        r->setVariable(QStringLiteral("HJXX"), QString::fromStdString(slip.total.toString(2)));
        r->setVariable(QStringLiteral("HJDX"), slip.words);
        r->setVariable(QStringLiteral("dyldyh"), QString::number(dyldyh));
        r->setVariable(QStringLiteral("料单编号"), slipText.trimmed());
    }
    return r;
}

} // namespace tess::slips
