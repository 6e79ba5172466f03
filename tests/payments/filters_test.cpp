// SPDX-License-Identifier: GPL-3.0-or-later
// The filter rules of the payable query, the payment query and the arrears analysis.

#include "payments/filters.h"

#include "fixture.h"

using namespace tess;
using namespace paytest;

namespace {

// An empty box has three outcomes: the supplier number gives no filter ("keep"), the supplier
// short code a filter that finds nothing, and the material short code and code a filter that
// passes all rows.
TEST(PaymentFilters, EachModeKeepsItsRowsAndTreatsAnEmptyBoxItsOwnWay) {
    // The table lives in memory with the catalogue's fields, so the filters run without a data
    // folder.
    Table hfjs(catalogue::find(u"hfjs")->fields);
    // The values are picked to part "begins with" from "contains": "20" is inside 120 but begins
    // no number, and "101" begins 101 and 1010001 but only sits inside 0101001.
    const struct {
        const char* hysbh;
        const char* hysjm;
        const char* clbh;
        const char* cljm;
        const char* nf;
        const char* yf;
    } rows[] = {{"001", "DFjc", "101", "yg", "2000", "3"},
                {"012", "HXSN", "1010001", "SN", "2000", "11"},
                {"120", "dfh", "0101001", "YGs", "2001", "3"}};
    for (const auto& r : rows) {
        const int row = hfjs.appendBlank();
        // Only the first pair spells out its type; the list takes its element type from it.
        for (auto [f, v] : {std::pair{u"hysbh", r.hysbh},
                            {u"hysjm", r.hysjm},
                            {u"clbh", r.clbh},
                            {u"cljm", r.cljm},
                            {u"nf", r.nf},
                            {u"yf", r.yf}})
            ASSERT_TRUE(hfjs.setText(row, f, QString::fromUtf8(v), nullptr));
    }
    // Gives the supplier numbers of the rows kept, joined by commas in row order. An empty string
    // means that a filter ran and found nothing, while "keep" means that there was no filter.
    const auto keep = [&](const payments::Filter& f) -> QString {
        if (!f) return QStringLiteral("keep");
        QStringList out;
        for (int r = 0; r < hfjs.rowCount(); ++r)
            if (!*f || (*f)(hfjs, r)) out << hfjs.trimmed(r, u"hysbh");
        return out.join(',');
    };
    // The filters are built together with this array, before the first one is applied to the
    // table.
    const struct {
        const char* what;
        payments::Filter filter;
        const char* kept;
    } cases[] = {
        {"supplier short code, inside, any case", payments::bySupplierShortCode(QStringLiteral(" df ")), "001,120"},
        {"supplier short code, empty", payments::bySupplierShortCode(QString()), ""},
        {"supplier number, begins", payments::bySupplierNumber(QStringLiteral("0")), "001,012"},
        {"supplier number, not inside", payments::bySupplierNumber(QStringLiteral("20")), ""},
        {"supplier number, empty", payments::bySupplierNumber(QStringLiteral("  ")), "keep"},
        {"material short code, begins, any case", payments::byMaterialShortCode(QStringLiteral("YG")), "001,120"},
        {"material short code, not inside", payments::byMaterialShortCode(QStringLiteral("N")), ""},
        {"material short code, empty", payments::byMaterialShortCode(QString()), "001,012,120"},
        {"material code, the code itself and longer ones", payments::byMaterialCode(QStringLiteral("101")), "001,012"},
        {"material code, empty", payments::byMaterialCode(QString()), "001,012,120"},
        {"period, month typed 03", payments::byPeriod(tess::Period::typed("2000", "03")), "001"},
        {"period, two-digit month", payments::byPeriod(tess::Period::typed("2000", "11")), "012"},
        {"period, other year", payments::byPeriod(tess::Period::typed("2002", "3")), ""},
    };
    // For example, " df " is trimmed and matches DFjc and dfh in any case, giving "001,120"; a
    // period typed "03" matches the stored month "3", giving "001".
    for (const auto& c : cases) EXPECT_EQ(keep(c.filter), QString::fromUtf8(c.kept)) << c.what;
}

} // namespace
