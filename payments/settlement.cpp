// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/settlement.h"
#include "store/fields.h"

#include "payments/paymentrows.h"
#include "store/catalogue.h"
#include "store/digits.h"
#include "store/files.h"
#include "store/gbk.h"
#include "store/requiredfields.h"

#include <QFileInfo>

#include <string>
#include <string_view>
#include <unordered_map>

namespace tess::payments {

namespace {

// A rule over a field's stored bytes, worked out once for each distinct value: the fields it
// is asked of hold a handful of values (a direction, a year and month, a supplier number), so
// no row is decoded but the first of its kind.
template <class Rule>
class ByBytes {
public:
    explicit ByBytes(Rule rule) : rule_(std::move(rule)) {}
    auto operator()(std::string_view bytes) {
        auto it = seen_.find(bytes);
        if (it == seen_.end()) it = seen_.emplace(std::string(bytes), rule_(bytes)).first;
        return it->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    Rule rule_;
    std::unordered_map<std::string, std::invoke_result_t<Rule, std::string_view>, Hash, std::equal_to<>> seen_;
};

// Plain ASCII text, which reads and stores as the same bytes.
bool plainAscii(std::string_view b) {
    for (const char c : b)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Without the padding text() drops.
std::string_view unpadded(std::string_view b) {
    while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
    return b;
}

} // namespace

QString missingSlipFileMessage(const Period& p) {
    return p.yearAsTyped().trimmed() + QStringLiteral("年") + p.monthAsTyped().trimmed() +
           QStringLiteral("月 物资库不存在！ ");
}

QString storedMonth(const QString& monthText) { return QString::number(Period::monthValue(monthText)); }

std::optional<Table> settlementRows(const Table& slips, const Table& hysbmku, const Table& hfjsShape, const QString& nf,
                                    const QString& yf, QString* error) {
    RequiredFields need{slips, {}};
    const int dir = need(fld::收支), supplier = need(fld::HYSBH);
    if (!need.ok()) {
        if (error) *error = need.missing;
        return std::nullopt;
    }
    struct Copy {
        int from, to;
        FieldType type;
    };
    std::vector<Copy> copies;
    const auto pair = [&](const QString& from, const QString& to) {
        const int f = slips.fieldIndex(from), t = hfjsShape.fieldIndex(to);
        if (f >= 0 && t >= 0) copies.push_back({f, t, hfjsShape.fields()[std::size_t(t)].type});
    };
    pair(fld::日期, fld::rq);
    pair(fld::HYSBH, fld::hysbh);
    pair(fld::摘要, fld::zy);
    pair(fld::料单编号, fld::ldbh);
    pair(fld::材料编号, fld::clbh);
    pair(fld::JM, fld::cljm);
    pair(fld::单价, fld::dj);
    pair(fld::数量, fld::sl);
    pair(fld::金额, fld::je);
    const int jm = hfjsShape.fieldIndex(fld::hysjm), nfField = hfjsShape.fieldIndex(fld::nf),
              yfField = hfjsShape.fieldIndex(fld::yf);
    const int supplierJm = hysbmku.fieldIndex(fld::hysjm);

    Table out = hfjsShape.emptyCopy();
    ByBytes isReceipt([&](std::string_view b) { return gbk::decode(unpadded(b)).trimmed() == QStringLiteral("收"); });
    ByBytes named([&](std::string_view b) { return !gbk::decode(unpadded(b)).trimmed().isEmpty(); });
    // Per supplier number: its row of hysbmku, -1 when unknown.
    ByBytes supplierRow([&](std::string_view b) { return findSupplier(hysbmku, gbk::decode(unpadded(b))); });
    const auto copyText = [&](int row, const Copy& c, std::string_view b, QString* why) {
        // Stored as read when that is the same text; else through the text, which says why it
        // does not fit.
        b = unpadded(b);
        if (plainAscii(b) && out.setBytes(row, c.to, b, nullptr)) return true;
        return out.setText(row, c.to, gbk::decode(b), why);
    };
    for (int r = 0; r < slips.rowCount(); ++r) {
        if (slips.isDeleted(r) || !isReceipt(slips.bytes(r, dir))) continue;
        const std::string_view number = slips.bytes(r, supplier);
        if (!named(number)) continue;
        const int row = out.appendBlank();
        QString why;
        bool ok = true;
        for (const Copy& c : copies) {
            switch (c.type) {
            case FieldType::Date:
                ok = out.setDate(row, c.to, slips.date(r, c.from), &why);
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                ok = out.setNumber(row, c.to, slips.number(r, c.from), &why);
                break;
            default:
                ok = copyText(row, c, slips.bytes(r, c.from), &why);
                break;
            }
            if (!ok) break;
        }
        if (ok) {
            const int s = supplierRow(number);
            if (s >= 0 && jm >= 0 && supplierJm >= 0) ok = out.setText(row, jm, hysbmku.trimmed(s, supplierJm), &why);
        }
        // The year and month laid out once, in the first row, and copied.
        if (ok && nfField >= 0)
            ok =
                row > 0 ? out.setBytes(row, nfField, out.bytes(0, nfField), &why) : out.setText(row, nfField, nf, &why);
        if (ok && yfField >= 0)
            ok =
                row > 0 ? out.setBytes(row, yfField, out.bytes(0, yfField), &why) : out.setText(row, yfField, yf, &why);
        if (!ok) {
            if (error)
                *error = QStringLiteral("料单 %1 的一行无法结算：%2")
                             .arg(slips.trimmed(r, slips.fieldIndex(fld::料单编号)), why);
            return std::nullopt;
        }
    }
    return out;
}

bool settleMonth(const AppDir& dir, const Period& p, Messages& messages) {
    const QString year = p.yearAsTyped().trimmed(), month = p.monthAsTyped().trimmed();
    if (!allDigits(year) || !allDigits(month)) return messages.stopWith(QStringLiteral("年份和月份只能输入数字"));
    const QString nf = year, yf = storedMonth(month);

    QString error;
    // Most of hfjs is written back as it is: read in place, and passed on from there.
    const QString hfjsPath = catalogue::pathOf(dir, u"hfjs");
    auto hfjs = QFileInfo::exists(hfjsPath) ? Table::openInPlace(hfjsPath, OpenMode::Exclusive, &error)
                                            : catalogue::openOrEmpty(dir, u"hfjs", OpenMode::Exclusive, &error);
    if (!hfjs) return messages.stopWith(error);

    // The month's old rows go first, whether or not the month has a slip file.
    std::vector<char> old(std::size_t(hfjs->rowCount()), 0);
    const int nfField = hfjs->fieldIndex(fld::nf), yfField = hfjs->fieldIndex(fld::yf);
    if (nfField < 0 || yfField < 0) return messages.stopWith(QStringLiteral("表 hfjs 缺少字段“nf”或“yf”"));
    const int wanted = Period::monthValue(yf);
    ByBytes ofYear([&](std::string_view b) { return gbk::decode(unpadded(b)).trimmed() == nf; });
    ByBytes ofMonth([&](std::string_view b) {
        const QString m = gbk::decode(unpadded(b));
        return !m.trimmed().isEmpty() && Period::monthValue(m) == wanted;
    });
    for (int r = 0; r < hfjs->rowCount(); ++r)
        old[std::size_t(r)] = ofYear(hfjs->bytes(r, nfField)) && ofMonth(hfjs->bytes(r, yfField));

    const QString slipPath = findFile(dir.data(), nf + QStringLiteral("WZ") + yf + QStringLiteral(".dbf"));
    // hfjs without the old rows, then `added`: the kept rows go from the file to the new file in
    // runs, never copied into memory.
    const auto write = [&](const Table* added) {
        if (hfjs->path().isEmpty()) {
            return hfjs->removeRows(old, &error) && (!added || hfjs->appendFrom(*added, &error)) &&
                   catalogue::saveInFolder(*hfjs, hfjsPath, &error);
        }
        std::vector<std::string_view> records;
        const std::size_t length = std::size_t(hfjs->recordLength());
        for (int r = 0; r < hfjs->rowCount();) {
            if (old[std::size_t(r)]) {
                ++r;
                continue;
            }
            const int first = r;
            while (r < hfjs->rowCount() && !old[std::size_t(r)]) ++r;
            records.emplace_back(hfjs->record(first).data(), std::size_t(r - first) * length);
        }
        if (added && added->rowCount() > 0)
            records.emplace_back(added->record(0).data(), std::size_t(added->rowCount()) * length);
        return hfjs->saveRecordsAs(hfjsPath, records, &error);
    };
    if (slipPath.isEmpty()) {
        if (!write(nullptr)) return messages.stopWith(error);
        return messages.stopWith(missingSlipFileMessage(p));
    }
    auto slips = Table::openInPlace(slipPath, &error);
    if (!slips) return messages.stopWith(error);
    auto suppliers = catalogue::openOrEmpty(dir, u"hysbmku", OpenMode::ReadOnly, &error);
    if (!suppliers) return messages.stopWith(error);

    auto rows = settlementRows(*slips, *suppliers, *hfjs, nf, yf, &error);
    if (!rows) return messages.stopWith(error);
    if (!write(&*rows)) return messages.stopWith(error);
    messages.show(settledMessage(), BoxKind::Notice);
    return true;
}

} // namespace tess::payments
