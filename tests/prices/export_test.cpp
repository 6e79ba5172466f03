// SPDX-License-Identifier: GPL-3.0-or-later
// The price differences' workbook, read back with an independent reader.

#include "queries/layouts.h"
#include "queries/readback.h"
#include "store/catalogue.h"
#include "support/printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Builds one price difference record and its material in memory, exports them through the bound
// layout and reads the workbook back. The record holds only the code and the figures; name and
// unit reach the sheet through the link to the material table, by code 0101001.
TEST(PriceDifferenceExport, WritesZerosAsNumbersAndTheCodeAsText) {
    Table t(catalogue::find(u"clyscj")->fields);
    Table k(catalogue::find(u"kmdmku")->fields);
    QString e;
    const int m = k.appendBlank();
    k.setText(m, u"材料编号", u"0101001", &e);
    k.setText(m, u"材料名称", u"螺纹钢", &e);
    k.setText(m, u"单位", u"吨", &e);
    const int r = t.appendBlank();
    t.setText(r, u"材料编号", u"0101001", &e);
    t.setNumber(r, u"ljsrsl", *Decimal::parse("4"), &e);
    t.setNumber(r, u"ljsrje", *Decimal::parse("50"), &e);
    t.setNumber(r, u"ljclcj", *Decimal::parse("2.5"), &e);
    // Zeros must come back as "0" cells, not as gaps.
    for (const char* f : {"bysrsl", "bysrje", "byclcj"}) t.setNumber(r, QString::fromUtf8(f), Decimal(), &e);

    auto layout = bindLayout(Layout::PriceDifferences, t, {{QStringLiteral("kmdmku"), &k}}, &e);
    ASSERT_TRUE(layout) << e.toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(exportRows(*layout, t, allRows(t), tmp.filePath("d.xlsx"), &e)) << e.toStdString();
    const QJsonArray book = test::readWorkbook(tmp.filePath("d.xlsx"), {1, 2});
    QStringList head, row;
    for (const auto& c : test::sheetRow(book, 0, 1)) head << c.toObject()["v"].toString();
    // A cell missing from the sheet becomes "_", while one written with blanks trims to an empty
    // string. The material's 规格型号 was not set, so it must come back as "", a written cell, and not
    // as "_".
    for (const auto& c : test::sheetRow(book, 0, 2))
        row << (c.isNull() ? QStringLiteral("_") : c.toObject()["v"].toVariant().toString().trimmed());
    EXPECT_EQ(head, (QStringList{"材料编号", "材料名称", "规格型号", "单  位", "本月收入数量", "本月收入金额",
                                 "本月材料差价", "累计收入数量", "累计收入金额", "累计材料差价"}));
    EXPECT_EQ(row, (QStringList{"0101001", "螺纹钢", "", "吨", "0", "0", "0", "4", "50", "2.5"}));
    const QJsonObject sheet = book[0].toObject();
    EXPECT_EQ(sheet["formats"].toObject()["A"].toString(), "@");
    // The width read back may differ from the layout's by up to 1.
    EXPECT_NEAR(sheet["widths"].toObject()["B"].toDouble(), 15, 1);
}

} // namespace
