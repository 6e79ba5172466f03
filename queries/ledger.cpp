// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/ledger.h"
#include "store/fields.h"

#include "queries/condition.h"
#include "store/files.h"
#include "queries/bytematch.h"
#include "store/gbk.h"
#include "store/period.h"
#include "store/required.h"

namespace tess::queries {

Decimal textValue(const QString& text, bool fullStopIsPoint) {
    QString t = text;
    // Without the full-stop rule "。" is no point: the number ends before it ("1。5" is 1).
    if (fullStopIsPoint) t.replace(QChar(0x3002), QLatin1Char('.'));
    t = t.trimmed();
    int i = 0;
    QString num;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) num += t[i++];
    bool point = false;
    int digits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            num += c;
            ++digits;
        } else if (c == QLatin1Char('.') && !point) {
            num += c;
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return {};
    // Far more digits than any field holds: keep what a Decimal can carry.
    auto d = Decimal::parse(num.toStdString());
    if (!d) return {};
    if (d->scale() > Decimal::kMaxScale) d = d->rescaled(Decimal::kMaxScale);
    return d.value_or(Decimal());
}

bool loadLedgerYear(const AppDir& dir, const Period& p, Table& ledger, Messages& messages) {
    const QString yearText = p.yearAsTyped(), year = yearText.trimmed();
    const QString path = year.isEmpty() ? QString() : findFile(dir.data(), year + QStringLiteral("MXKU.DBF"));
    if (path.isEmpty()) {
        messages.show(yearText + QStringLiteral("年明细帐不存在......"), BoxKind::PlainOk);
        return false;
    }
    QString error;
    // Only read and filtered: a year of lines stays file pages instead of the program's memory.
    auto file = Table::openInPlace(path, &error);
    if (!file) {
        messages.show(error, BoxKind::PlainOk);
        return false;
    }
    // Every filter and column reads these; without one the lines would show blanks and zeros.
    const QString why =
        missingField(*file, {fld::日期, fld::料单编号, fld::摘要, fld::材料编号, fld::队伍编号, fld::数量, fld::金额});
    if (!why.isEmpty()) {
        messages.show(why, BoxKind::PlainOk);
        return false;
    }
    // The year file's lines, which the screen owns; the file itself is never written.
    ledger = std::move(*file);
    return true;
}

QString ledgerTitle(const Period& p) { return p.yearAsTyped().trimmed() + QStringLiteral("年物资材料明细帐查询"); }

namespace ledger {

namespace {
int need(const Table& t, const char* name) { return t.fieldIndex(QString::fromUtf8(name)); }

// The text filters compare stored GBK bytes, so a year of lines is searched without decoding
// each line (bytematch.h).

// The GBK form of a typed text; nullopt when it holds a character GBK lacks (no field can
// hold it then).
std::optional<std::string> encoded(const QString& text) {
    std::string out;
    if (!gbk::encode(text, out)) return std::nullopt;
    return out;
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

const RowPredicate kNone = [](const Table&, int) { return false; };
} // namespace

// Matches in upper case on both sides. A key with non-ASCII characters takes the slower way and
// decodes each field; a plain ASCII key is compared on the stored bytes.
Filter shortCode(const Table& t, const QString& typed) {
    const QString key = typed.trimmed().toUpper();
    const int f = need(t, "jm");
    if (key.isEmpty()) return kNone;
    if (!isAscii(key)) {
        return RowPredicate([key, f](const Table& tb, int r) { return tb.trimmed(r, f).toUpper().contains(key); });
    }
    // ASCII letters upper-cased in place; Chinese characters pass through whole.
    return RowPredicate([k = key.toStdString(), f](const Table& tb, int r) {
        const std::string_view b = tb.key(r, f);
        char buf[256];
        const std::size_t n = std::min(b.size(), sizeof buf);
        for (std::size_t i = 0; i < n; ++i) {
            // The second byte of a GBK character can lie in the range 'a' to 'z'. Copying the pair
            // whole keeps upper-casing from turning it into another character.
            if (gbkLeadByte(b[i]) && i + 1 < n) {
                buf[i] = b[i];
                buf[i + 1] = b[i + 1];
                ++i;
            } else {
                buf[i] = (b[i] >= 'a' && b[i] <= 'z') ? char(b[i] - 'a' + 'A') : b[i];
            }
        }
        return gbkContains(std::string_view(buf, n), k);
    });
}

// Complements summary(): text with a non-zero leading number belongs here, other text there. "3号"
// is therefore searched as a code, "水泥" as a summary.
Filter code(const Table& t, const QString& typed) {
    if (textValue(typed).isZero()) return std::nullopt;
    const int f = need(t, "材料编号");
    const auto key = encoded(typed.trimmed());
    if (!key) return kNone;
    return RowPredicate([k = *key, f](const Table& tb, int r) { return tb.key(r, f).starts_with(k); });
}

Filter summary(const Table& t, const QString& typed) {
    if (!textValue(typed).isZero()) return std::nullopt;
    const int f = need(t, "摘要");
    const auto key = encoded(typed.trimmed());
    if (!key || key->empty()) return kNone;
    return RowPredicate([k = *key, f](const Table& tb, int r) { return gbkContains(tb.key(r, f), k); });
}

Filter quantity(const Table& t, const QString& typed, bool fullStopIsPoint) {
    const Decimal v = textValue(typed, fullStopIsPoint);
    if (v.isZero()) return std::nullopt;
    const int f = need(t, "数量");
    return RowPredicate([v, f](const Table& tb, int r) { return tb.number(r, f) == v; });
}

Filter quantityRange(const Table& t, const QString& low, const QString& high, bool fullStopIsPoint) {
    const Decimal a = textValue(low, fullStopIsPoint), b = textValue(high, fullStopIsPoint);
    const int f = need(t, "数量");
    return RowPredicate([a, b, f](const Table& tb, int r) {
        const Decimal q = tb.number(r, f);
        return q >= a && q <= b;
    });
}

Filter amount(const Table& t, const QString& typed) {
    const Decimal v = textValue(typed);
    if (v.isZero()) return std::nullopt;
    const int f = need(t, "金额");
    return RowPredicate([v, f](const Table& tb, int r) { return tb.number(r, f) == v; });
}

Filter slipNumber(const Table& t, const QString& typed) {
    const QString typedKey = typed.trimmed();
    if (typedKey.isEmpty()) return std::nullopt;
    const int f = need(t, "料单编号");
    const auto key = encoded(typedKey);
    if (!key) return kNone;
    return RowPredicate([k = *key, f](const Table& tb, int r) { return tb.key(r, f) == k; });
}

// The guard looks at the text, not the value, so a typed "0" does filter for team number 0.
Filter team(const Table& t, const QString& typed) {
    if (typed.trimmed().isEmpty()) return std::nullopt;
    const Decimal v = textValue(typed);
    const int f = need(t, "队伍编号");
    return RowPredicate([v, f](const Table& tb, int r) { return tb.number(r, f) == v; });
}

Filter day(const Table& t, const QDate& date) {
    const int f = need(t, "日期");
    return RowPredicate([date, f](const Table& tb, int r) { return tb.date(r, f) == date; });
}

// The text is parsed against `t`. Text that does not parse is reported at once and the current
// filter stays.
Filter condition(const Table& t, const QString& typed, Messages& messages) {
    auto c = Condition::parse(typed, t);
    if (!c) {
        messages.show(conditionErrorMessage(typed), BoxKind::PlainOk);
        return std::nullopt;
    }
    return c->predicate();
}

} // namespace ledger
} // namespace tess::queries
