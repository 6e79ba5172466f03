// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small application folder: three materials, two teams, one supplier and a March with
// two slips, one of which carries a price-difference adjustment line.

#include "slips/slipbook.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/appfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace slipstest {

using tess::Decimal;
using tess::Table;

inline Decimal dec(const char* s) { return *Decimal::parse(s); }

struct Line {
    const char* slip;
    const char* date;  // yyyy-MM-dd or ""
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

class SlipFolder {
public:
    SlipFolder() {
        dir = tess::test::makeAppFolder(tmp.path());
        fill(u"kmdmku", {{"0101001", "圆钢", "Φ12", "吨", "YG"}, {"0202001", "水泥", "P.O42.5", "吨", "SN"},
                         {"0303001", "砂", "中砂", "方", "SZ"}});
        fill(u"sgdwku", {{"3", "第三施工队"}, {"7", "第七施工队"}});
        fill(u"hysbmku", {{"012", "东方建材", "DF"}});
    }

    void fill(const char16_t* name, const std::vector<QStringList>& rows) { tess::test::fillTable(dir, name, rows); }

    // Writes a month slip file from lines.
    void month(const tess::Period& p, const std::vector<Line>& lines, const QString& fileName = {}) {
        Table t(tess::catalogue::find(u"wzku")->fields);
        QString e;
        for (const Line& l : lines) {
            const int r = t.appendBlank();
            namespace f = tess::slips::f;
            t.setText(r, f::slip, QString::fromUtf8(l.slip), &e);
            if (*l.date) t.setDate(r, f::date, QDate::fromString(QString::fromUtf8(l.date), Qt::ISODate), &e);
            t.setText(r, f::code, QString::fromUtf8(l.code), &e);
            t.setNumber(r, f::price, dec(l.price), &e);
            t.setNumber(r, f::team, Decimal::fromInt(l.team), &e);
            t.setText(r, f::direction, QString::fromUtf8(l.dir), &e);
            t.setNumber(r, f::quantity, dec(l.qty), &e);
            t.setNumber(r, f::amount, dec(l.amount), &e);
            t.setText(r, f::receiver, QString::fromUtf8(l.receiver), &e);
            t.setText(r, f::issuer, QString::fromUtf8(l.issuer), &e);
            t.setText(r, f::supplier, QString::fromUtf8(l.supplier), &e);
            t.setText(r, f::summary, QString::fromUtf8(l.summary), &e);
        }
        const QString name = fileName.isEmpty() ? p.slipFile() : fileName;
        ASSERT_TRUE(t.saveAs(QDir(dir.data()).filePath(name), &e)) << e.toStdString();
    }

    // March 2005: slip A1 (a receipt and an adjustment line), slip B2 (an issue).
    void march() {
        month({2005, 3}, {{"A1", "2005-03-07", "0101001", "10", 3, "收", "2", "20", "张三", "李四", "012"},
                          {"A1", "2005-03-07", "0202001", "0", 3, "收", "0", "150", "张三", "李四", "012", "调价"},
                          {"B2", "2005-03-08", "0202001", "5", 7, "支", "4", "20", "王五", "", "", "领用"}});
    }

    QByteArray bytes(const QString& name) const {
        QFile f(tess::findFile(dir.data(), name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Table read(const tess::Period& p) const {
        QString e;
        auto t = Table::open(tess::slips::monthSlipPath(dir, p), tess::OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << e.toStdString();
        return t ? std::move(*t) : Table();
    }

    QTemporaryDir tmp;
    tess::AppDir dir;
};

} // namespace slipstest
