// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/paymentrows.h"
#include "store/fields.h"

namespace tess::payments {

namespace {
// Turns typed text into the values a payment row stores, and finds, files and purges rows by those
// values. setAmount writes only what parseAmount accepts; stampPeriod writes the year and month
// that filedUnder and periodRows later compare. The writing functions look up their fields through
// need, which fills the caller's message, so a missing field ends in false, or in -1 from the
// purge.
constexpr int kWholeDigits = 10;
constexpr int kDecimals = 2;

int need(const Table& t, const char* name, QString* error) {
    const int f = t.fieldIndex(QString::fromUtf8(name));
    if (f < 0 && error) *error = QStringLiteral("表 %1 缺少字段“%2”").arg(t.path(), QString::fromUtf8(name));
    return f;
}
} // namespace

const QStringList& paymentMethods() {
    static const QStringList m = {QStringLiteral("现金"),         QStringLiteral("转帐支票"),
                                  QStringLiteral("电汇"),         QStringLiteral("现金支票"),
                                  QStringLiteral("银行承兑汇票"), QStringLiteral("商业承兑汇票"),
                                  QStringLiteral("银行保理"),     QStringLiteral("其他")};
    return m;
}

// For "3" the loop stops at n = 3 and returns words[2], 电汇. "0" and "9" match no n and give
// nullopt.
std::optional<QString> normaliseMethod(const QString& typed) {
    const QString t = typed.trimmed();
    const QStringList& words = paymentMethods();
    for (int n = 1; n <= int(words.size()); ++n) {
        if ((!t.isEmpty() && t.front() == QChar(u'0' + n)) || t == words[n - 1]) return words[n - 1];
    }
    return std::nullopt;
}

std::optional<Decimal> parseAmount(const QString& typed, QString* error) {
    QString t = typed;
    t.replace(QChar(0x3002), QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    const auto refuse = [&](const QString& why) -> std::optional<Decimal> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (t.isEmpty() || t == QLatin1String(".")) return Decimal(0, kDecimals);
    // A sign leads, as the mask's 9 lets it: a refund or a correction is paid back.
    int start = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) start = 1;
    if (start == t.size() || t.mid(start) == QLatin1String("."))
        return refuse(QStringLiteral("付款金额“%1”不是有效的金额：符号后面要有数字").arg(typed.trimmed()));
    int whole = 0, decimals = 0;
    bool point = false;
    for (const QChar c : QStringView(t).mid(start)) {
        // A second point fails this test and falls through to the refusal, so "1.2.3" is not taken
        // as a number.
        if (c == QLatin1Char('.') && !point) {
            point = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++(point ? decimals : whole);
        } else {
            return refuse(QStringLiteral("付款金额“%1”不是有效的金额：只能输入数字和小数点").arg(typed.trimmed()));
        }
    }
    // Leading zeros take no room in the field.
    int significant = whole;
    // "-007.50" has three whole digits and loses two zeros here, which leaves significant = 1.
    for (int i = start; i < t.size() && t[i] == QLatin1Char('0') && significant > 0; ++i) --significant;
    if (significant > kWholeDigits || decimals > kDecimals)
        return refuse(QStringLiteral("付款金额“%1”超出范围：整数最多 %2 位，小数最多 %3 位")
                          .arg(typed.trimmed())
                          .arg(kWholeDigits)
                          .arg(kDecimals));
    if (t[0] == QLatin1Char('+')) t.remove(0, 1);
    const auto d = Decimal::parse(t.toStdString());
    if (!d) return refuse(QStringLiteral("付款金额“%1”不是有效的金额").arg(typed.trimmed()));
    // No more than two decimals get this far, so there is nothing to round.
    return d->rescaled(kDecimals);
}

bool setAmount(Table& hysfkku, int row, const QString& typed, QString* error) {
    const auto v = parseAmount(typed, error);
    if (!v) return false;
    const int f = need(hysfkku, "fkje", error);
    return f >= 0 && hysfkku.setNumber(row, f, *v, error);
}

int findSupplier(const Table& hysbmku, const QString& hysbh) {
    const QString key = hysbh.trimmed();
    // Keeps a blank number from matching a supplier row whose own number is blank.
    if (key.isEmpty()) return -1;
    return hysbmku.findFirst(hysbmku.fieldIndex(fld::hysbh), key);
}

QString missingSupplierMessage(const QString& hysbh) { return hysbh.trimmed() + QStringLiteral("编码不存在！"); }

// Both fields are looked up before either is written, so a missing one leaves the row untouched.
// If both are missing, the message names yf.
bool stampPeriod(Table& hysfkku, int row, const Period& p, QString* error) {
    const int nf = need(hysfkku, "nf", error), yf = need(hysfkku, "yf", error);
    return nf >= 0 && yf >= 0 && hysfkku.setText(row, nf, p.yearText(), error) &&
           hysfkku.setText(row, yf, p.monthText(), error);
}

bool copyShortCode(Table& hysfkku, int row, const Table& hysbmku, QString* error) {
    const int jm = need(hysfkku, "hysjm", error);
    if (jm < 0) return false;
    const int s = findSupplier(hysbmku, hysfkku.text(row, fld::hysbh));
    const int from = hysbmku.fieldIndex(fld::hysjm);
    // An unknown supplier is no failure here: the old short code is cleared, so the row does not
    // keep another supplier's code.
    if (s < 0 || from < 0) {
        hysfkku.setBlank(row, jm);
        return true;
    }
    return hysfkku.setText(row, jm, hysbmku.trimmed(s, from), error);
}

// Must agree with periodRows: the entry screen filters with that one and counts with this one.
bool filedUnder(const Table& t, int row, const Period& p) {
    return t.trimmed(row, fld::nf) == p.yearText() && Period::monthValue(t.text(row, fld::yf)) == p.month;
}

// The predicate copies the field indexes, year text and month, so it can outlive t and p; it suits
// only tables laid out like t.
RowPredicate periodRows(const Table& t, const Period& p) {
    const int nf = t.fieldIndex(fld::nf), yf = t.fieldIndex(fld::yf);
    return [nf, yf, year = p.yearText(), month = p.month](const Table& tb, int r) {
        return tb.trimmed(r, nf) == year && Period::monthValue(tb.text(r, yf)) == month;
    };
}

int purgePayments(Table& hysfkku, QString* error) {
    const int f = need(hysfkku, "fkje", error);
    if (f < 0) return -1;
    hysfkku.markWhere([f](const Table& t, int r) { return t.isZero(r, f); });
    // Counted before pack, so the result includes rows that were marked earlier by hand.
    const int before = hysfkku.rowCount();
    if (!hysfkku.pack(error)) return -1;
    return before - hysfkku.rowCount();
}

} // namespace tess::payments
