// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small application folder for the payment logic: three suppliers, and helpers that write
// month slip files, settlement rows and payment rows the way the screens store them.

#include "store/catalogue.h"
#include "store/files.h"
#include "store/period.h"
#include "store/table.h"
#include "support/folder.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace paytest {

using tess::Decimal;
using tess::Table;

inline Decimal dec(const char* s) { return *Decimal::parse(s); }

struct SlipLine {
    const char* slip;
    const char* dir;      // 收 / 支
    const char* supplier; // "" for none
    const char* code;
    const char* price;
    const char* qty;
    const char* amount;
    const char* summary = "购入";
    const char* jm = "YG";
    const char* date = "2025-03-05";
};

// A settlement row (hfjs) or a payment row (hysfkku): the fields that the analysis reads.
struct Row {
    const char* supplier;
    const char* amount;
    const char* nf;
    const char* yf;
    const char* jm = "";
};

class PayFolder : public tess::test::Folder {
public:
    PayFolder() {
        fill(u"hysbmku", {{"001", "东方建材", "DF"}, {"002", "红星水泥", "HX"}, {"012", "宏达钢材", "HD"}});
        codes({{"0101001", "圆钢", "Φ12", "吨", "YG"}, {"1010001", "水泥", "P.O42.5", "吨", "SN"}});
    }

    QString path(const char16_t* name) const { return tess::catalogue::pathOf(dir, QStringView(name)); }

    // A month slip file in the data folder, with the working slip table's fields.
    void slips(const QString& fileName, const std::vector<SlipLine>& lines) {
        std::vector<tess::test::SlipLine> out;
        for (const SlipLine& l : lines)
            out.push_back({.slip = l.slip,
                           .date = l.date,
                           .code = l.code,
                           .price = l.price,
                           .dir = l.dir,
                           .qty = l.qty,
                           .amount = l.amount,
                           .supplier = l.supplier,
                           .summary = l.summary,
                           .jm = l.jm});
        Folder::slips({}, out, fileName);
    }

    // Rows of hfjs (amount into je) or hysfkku (amount into fkje).
    void rows(const char16_t* table, const std::vector<Row>& rows) {
        QString e;
        auto t = Table::open(path(table), tess::OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        const QString amount = QStringView(table) == u"hfjs" ? QStringLiteral("je") : QStringLiteral("fkje");
        for (const Row& r : rows) {
            const int row = t->appendBlank();
            t->setText(row, u"hysbh", QString::fromUtf8(r.supplier), &e);
            ASSERT_TRUE(t->setNumber(row, amount, dec(r.amount), &e)) << e.toStdString();
            t->setText(row, u"nf", QString::fromUtf8(r.nf), &e);
            t->setText(row, u"yf", QString::fromUtf8(r.yf), &e);
            t->setText(row, u"hysjm", QString::fromUtf8(r.jm), &e);
        }
        ASSERT_TRUE(t->save(&e)) << e.toStdString();
    }

    Table open(const char16_t* name) const { return tess::test::storedTable(dir, name); }

    QByteArray bytes(const char16_t* name) const {
        QFile f(path(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// Each row of a table as "f1=v1 f2=v2 …" over the given fields, for readable comparisons.
inline QStringList listed(const Table& t, std::initializer_list<const char*> fields) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (const char* f : fields)
            cells << QStringLiteral("%1=%2").arg(f, t.display(r, t.fieldIndex(QString::fromUtf8(f))).trimmed());
        out << cells.join(' ');
    }
    return out;
}

} // namespace paytest
