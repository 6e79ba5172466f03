// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small application folder: three materials, two teams, one supplier and a March with
// two slips, one of which carries a price-difference adjustment line.

#include "slips/slipbook.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/folder.h"

#include <gtest/gtest.h>

namespace slipstest {

using tess::Decimal;
using tess::Table;

// The text must be a valid number, because the parse result is dereferenced without a check.
inline Decimal dec(const char* s) { return *Decimal::parse(s); }

struct Line {
    const char* slip;
    const char* date; // yyyy-MM-dd or ""
    const char* code;
    const char* price;
    int team;
    const char* dir;
    const char* qty;
    const char* amount;
    const char* receiver = "张三";
    const char* issuer = "李四";
    const char* supplier = "";
    const char* summary = "购入";
};

class SlipFolder : public tess::test::Folder {
public:
    SlipFolder() {
        codes({{"0101001", "圆钢", "Φ12", "吨", "YG"},
               {"0202001", "水泥", "P.O42.5", "吨", "SN"},
               {"0303001", "砂", "中砂", "方", "SZ"}});
        fill(u"sgdwku", {{"3", "第三施工队"}, {"7", "第七施工队"}});
        fill(u"hysbmku", {{"012", "东方建材", "DF"}});
    }

    // Writes a month slip file from lines.
    void month(const tess::Period& p, const std::vector<Line>& lines, const QString& fileName = {}) {
        std::vector<tess::test::SlipLine> out;
        for (const Line& l : lines)
            out.push_back({.slip = l.slip,
                           .date = l.date,
                           .code = l.code,
                           .price = l.price,
                           .team = QString::number(l.team),
                           .dir = l.dir,
                           .qty = l.qty,
                           .amount = l.amount,
                           .receiver = l.receiver,
                           .issuer = l.issuer,
                           .supplier = l.supplier,
                           .summary = l.summary});
        slips(p, out, fileName);
    }

    // March 2005: slip A1 (a receipt and an adjustment line), slip B2 (an issue).
    void march() {
        // Received amounts are 20 + 150 = 170 and the issued amount is 20. The second line is the
        // adjustment: quantity 0 with an amount of 150 that no price times quantity explains.
        month({2005, 3}, {{"A1", "2005-03-07", "0101001", "10", 3, "收", "2", "20", "张三", "李四", "012"},
                          {"A1", "2005-03-07", "0202001", "0", 3, "收", "0", "150", "张三", "李四", "012", "调价"},
                          {"B2", "2005-03-08", "0202001", "5", 7, "支", "4", "20", "王五", "", "", "领用"}});
    }

    Table read(const tess::Period& p) const {
        QString e;
        auto t = Table::open(tess::slips::monthSlipPath(dir, p), tess::OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << e.toStdString();
        // A file that does not open fails the test in the line above, yet the caller still gets an
        // empty table to work with.
        return t ? std::move(*t) : Table();
    }
};

} // namespace slipstest
