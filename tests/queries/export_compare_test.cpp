// SPDX-License-Identifier: GPL-3.0-or-later
// The export's own workbook writer against the libxlsxwriter workbook it replaced: read back by
// openpyxl, both must hold the same sheets, cells, types and text formats, and at least the widths. Numbers
// differ only where meant: they now carry their field's decimals as their format.

#include "legacy_export.h"
#include "queries/export.h"
#include "queries/layouts.h"
#include "readback.h"
#include "store/catalogue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;
using tess::test::readWorkbook;

namespace {

// The catalogue entry is dereferenced unchecked, so the name must be one the catalogue knows.
Table catalogueTable(const char16_t* name) { return Table(catalogue::find(QStringView(name))->fields); }

// Values go in as text and are converted to the field's own type, so one helper serves dates,
// numbers and strings. A failed conversion ends this helper alone, and the test goes on.
void set(Table& t, int row, const char* field, const QString& value) {
    QString error;
    ASSERT_TRUE(t.setFromText(row, t.fieldIndex(QString::fromUtf8(field)), value, &error)) << error.toStdString();
}

// Every cell, width and column format of two workbooks read back; `numberFormats` are the
// formats the new workbook's number cells must carry, by column letter index.
void expectSameBook(const QString& oldPath, const QString& newPath, int rows,
                    const std::map<int, QString>& numberFormats) {
    QList<int> all;
    for (int r = 1; r <= rows; ++r) all << r;
    const QJsonArray before = readWorkbook(oldPath, all), after = readWorkbook(newPath, all);
    ASSERT_EQ(before.size(), after.size());
    for (int s = 0; s < before.size(); ++s) {
        const QJsonObject a = before[s].toObject(), b = after[s].toObject();
        SCOPED_TRACE(a["name"].toString().toStdString());
        EXPECT_EQ(a["name"], b["name"]);
        ASSERT_EQ(a["maxRow"], b["maxRow"]);
        // Formats the old workbook set are the same, and its widths kept at least (columns now
        // widen to their cells); numeric columns add their format.
        const QJsonObject wa = a["widths"].toObject(), wb = b["widths"].toObject();
        const QJsonObject fa = a["formats"].toObject(), fb = b["formats"].toObject();
        for (const QString& k : wa.keys()) {
            EXPECT_GE(wb[k].toDouble(), wa[k].toDouble()) << "width of " << k.toStdString();
            if (fa[k].toString() != QLatin1String("General")) {
                EXPECT_EQ(fa[k], fb[k]) << "format of " << k.toStdString();
            }
        }
        const QJsonObject ra = a["rows"].toObject(), rb = b["rows"].toObject();
        ASSERT_EQ(ra.keys(), rb.keys());
        for (const QString& r : ra.keys()) {
            const QJsonArray ca = ra[r].toArray(), cb = rb[r].toArray();
            ASSERT_EQ(ca.size(), cb.size()) << "row " << r.toStdString();
            for (int c = 0; c < ca.size(); ++c) {
                SCOPED_TRACE("row " + r.toStdString() + " column " + std::to_string(c));
                ASSERT_EQ(ca[c].isNull(), cb[c].isNull());
                if (ca[c].isNull()) continue;
                const QJsonObject x = ca[c].toObject(), y = cb[c].toObject();
                EXPECT_EQ(x["t"], y["t"]);
                if (x["t"].toString() == QLatin1String("n")) {
                    EXPECT_DOUBLE_EQ(x["v"].toDouble(), y["v"].toDouble());
                    if (r.toInt() > 1 && numberFormats.count(c)) {
                        EXPECT_EQ(y["f"].toString(), numberFormats.at(c));
                    }
                } else {
                    EXPECT_EQ(x["v"], y["v"]);
                    EXPECT_EQ(x["f"], y["f"]);
                }
            }
        }
    }
}

TEST(ExportCompare, LedgerReadsTheSameAsTheOldWorkbook) {
    Table t = catalogueTable(u"wzmxzku");
    Table codes = catalogueTable(u"kmdmku"), teams = catalogueTable(u"sgdwku");
    const char* names[] = {"圆钢", "水泥 <袋装> & 散装", "  前后有空格  ", "A\x01B"};
    for (int i = 0; i < 4; ++i) {
        const int r = codes.appendBlank();
        set(codes, r, "材料编号", QStringLiteral("010100%1").arg(i));
        // A control character comes only in a table made elsewhere (entry refuses it): as bytes.
        if (i == 3)
            ASSERT_TRUE(codes.setBytes(r, codes.fieldIndex(u"材料名称"), names[i], nullptr));
        else
            set(codes, r, "材料名称", QString::fromUtf8(names[i]));
        set(codes, r, "单位", QStringLiteral("吨"));
    }
    for (int i = 1; i <= 3; ++i) {
        const int r = teams.appendBlank();
        set(teams, r, "队伍编号", QString::number(i));
        set(teams, r, "队伍名称", QStringLiteral("第%1施工队").arg(i));
    }
    // Enough lines for several pieces of the sheet, with every kind of value and link.
    const char* prices[] = {"710.06", "16411.30", "0.00", "-0.50", "99999999.99", "0.01"};
    const char* quantities[] = {"1.564", "0", "34", "-2.5", "0.001"};
    for (int i = 0; i < 3000; ++i) {
        const int r = t.appendBlank();
        if (i % 7) set(t, r, "日期", QDate(2025, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate));
        set(t, r, "料单编号", QStringLiteral("%1").arg(i % 500, 6, 10, QLatin1Char('0')));
        set(t, r, "摘要", i % 3 ? QStringLiteral("工程领用") : QString());
        set(t, r, "材料编号", QStringLiteral("010100%1").arg(i % 5)); // 0101004 has no record
        set(t, r, "队伍编号", QString::number(i % 4));                // team 0 has none
        set(t, r, "收支", i % 2 ? QStringLiteral("收") : QStringLiteral("支"));
        set(t, r, "单价", QString::fromUtf8(prices[i % 6]));
        set(t, r, "数量", QString::fromUtf8(quantities[i % 5]));
        set(t, r, "金额", QString::fromUtf8(prices[(i + 1) % 6]));
    }
    t.setDeleted(5, true);
    auto layout = bindLayout(Layout::Ledger, t, {{"kmdmku", &codes}, {"sgdwku", &teams}}, nullptr);
    ASSERT_TRUE(layout);
    std::vector<int> rows = allRows(t);
    std::reverse(rows.begin(), rows.end());
    QTemporaryDir dir;
    const QString before = dir.filePath("old.xlsx"), after = dir.filePath("new.xlsx");
    ASSERT_TRUE(test::legacyExportRows(*layout, t, rows, before, nullptr));
    QString error;
    ASSERT_TRUE(exportRows(*layout, t, rows, after, &error)) << error.toStdString();
    // 单价 has 4 decimals, 数量 3, 金额 2.
    expectSameBook(before, after, 3001, {{9, "0.0000"}, {10, "0.000"}, {11, "0.00"}});
}

// Covers zero amounts, fields that were never set and subtotal codes, which have no record in
// kmdmku to take a name from.
TEST(ExportCompare, BalanceWithZeroBlankAndSubtotalsReadsTheSame) {
    Table yeku = catalogueTable(u"yeku");
    Table codes = catalogueTable(u"kmdmku");
    int r = codes.appendBlank();
    set(codes, r, "材料编号", "0101001");
    set(codes, r, "材料名称", "圆钢");
    for (int i = 0; i < 40; ++i) {
        r = yeku.appendBlank();
        set(yeku, r, "材料编号", i % 10 == 9 ? QStringLiteral("0101小计") : QStringLiteral("0101001"));
        set(yeku, r, "BYSRJE", i % 3 ? QStringLiteral("35.20") : QStringLiteral("0"));
        set(yeku, r, "BYSRSL", QString::number(i % 4));
    }
    auto layout = bindLayout(Layout::Balance, yeku, {{"kmdmku", &codes}}, nullptr);
    ASSERT_TRUE(layout);
    QTemporaryDir dir;
    const QString before = dir.filePath("old.xlsx"), after = dir.filePath("new.xlsx");
    ASSERT_TRUE(test::legacyExportRows(*layout, yeku, allRows(yeku), before, nullptr));
    ASSERT_TRUE(exportRows(*layout, yeku, allRows(yeku), after, nullptr));
    // 41 is the 40 lines and the headings. The map is empty, so number cells are compared by type
    // and value without a check of their format.
    expectSameBook(before, after, 41, {});
}

} // namespace
