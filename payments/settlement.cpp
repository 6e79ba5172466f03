// SPDX-License-Identifier: GPL-3.0-or-later
#include "payments/settlement.h"
#include "store/fields.h"

#include "payments/paymentrows.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/requiredfields.h"

namespace tess::payments {

namespace {

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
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
    const QString receipt = QStringLiteral("收");
    for (int r = 0; r < slips.rowCount(); ++r) {
        if (slips.isDeleted(r) || slips.trimmed(r, dir) != receipt) continue;
        const QString number = slips.trimmed(r, supplier);
        if (number.isEmpty()) continue;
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
                ok = out.setText(row, c.to, slips.text(r, c.from), &why);
                break;
            }
            if (!ok) break;
        }
        if (ok) {
            const int s = findSupplier(hysbmku, number);
            if (s >= 0 && jm >= 0 && supplierJm >= 0) ok = out.setText(row, jm, hysbmku.trimmed(s, supplierJm), &why);
        }
        if (ok && nfField >= 0) ok = out.setText(row, nfField, nf, &why);
        if (ok && yfField >= 0) ok = out.setText(row, yfField, yf, &why);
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
    auto hfjs = catalogue::openOrEmpty(dir, u"hfjs", OpenMode::Exclusive, &error);
    if (!hfjs) return messages.stopWith(error);
    const QString hfjsPath = catalogue::pathOf(dir, u"hfjs");

    // The month's old rows go first, whether or not the month has a slip file.
    std::vector<char> old(std::size_t(hfjs->rowCount()), 0);
    const int nfField = hfjs->fieldIndex(fld::nf), yfField = hfjs->fieldIndex(fld::yf);
    if (nfField < 0 || yfField < 0) return messages.stopWith(QStringLiteral("表 hfjs 缺少字段“nf”或“yf”"));
    for (int r = 0; r < hfjs->rowCount(); ++r)
        old[std::size_t(r)] = hfjs->trimmed(r, nfField) == nf && !hfjs->trimmed(r, yfField).isEmpty() &&
                              Period::monthValue(hfjs->text(r, yfField)) == Period::monthValue(yf);

    const QString slipPath = findFile(dir.data(), nf + QStringLiteral("WZ") + yf + QStringLiteral(".dbf"));
    if (slipPath.isEmpty()) {
        if (!hfjs->removeRows(old, &error) || !catalogue::saveInFolder(*hfjs, hfjsPath, &error))
            return messages.stopWith(error);
        return messages.stopWith(missingSlipFileMessage(p));
    }
    auto slips = Table::open(slipPath, OpenMode::ReadOnly, &error);
    if (!slips) return messages.stopWith(error);
    auto suppliers = catalogue::openOrEmpty(dir, u"hysbmku", OpenMode::ReadOnly, &error);
    if (!suppliers) return messages.stopWith(error);

    auto rows = settlementRows(*slips, *suppliers, *hfjs, nf, yf, &error);
    if (!rows) return messages.stopWith(error);
    if (!hfjs->removeRows(old, &error) || !hfjs->appendFrom(*rows, &error) ||
        !catalogue::saveInFolder(*hfjs, hfjsPath, &error))
        return messages.stopWith(error);
    messages.show(settledMessage(), BoxKind::Notice);
    return true;
}

} // namespace tess::payments
