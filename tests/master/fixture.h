// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small master tables built in the test, with the catalogue's fields.

#include "store/catalogue.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>

namespace tess::testing {

// A table of the catalogue's structure, held in memory.
inline Table blank(const char* name) { return Table(catalogue::find(QString::fromLatin1(name))->fields); }

// Appends rows given field by field in the table's order ("" leaves a field blank).
inline void fill(Table& t, std::initializer_list<QStringList> rows) {
    for (const QStringList& values : rows) {
        const int r = t.appendBlank();
        for (int f = 0; f < values.size(); ++f) {
            if (values[f].isEmpty()) continue;
            QString error;
            EXPECT_TRUE(t.setFromText(r, f, values[f], &error)) << error.toStdString();
        }
    }
}

// The trimmed values of one field over the given rows (all rows when none given).
inline QStringList column(const Table& t, const char* field, const std::vector<int>& rows) {
    QStringList out;
    for (int r : rows) out << t.trimmed(r, QString::fromUtf8(field));
    return out;
}
inline QStringList column(const Table& t, const char* field) {
    std::vector<int> all;
    for (int r = 0; r < t.rowCount(); ++r) all.push_back(r);
    return column(t, field, all);
}

// Materials: codes of two classes, a code that holds "01" later on, short codes of both cases.
inline Table materials() {
    Table t = blank("kmdmku");
    fill(t, {{"0101001", "圆钢", "Φ12", "吨", "YG"},
             {"0101002", "螺纹钢", "Φ16", "吨", "LWG"},
             {"0102001", "水泥", "P.O42.5", "吨", "SN"},
             {"0201001", "钢筋", "Φ8", "吨", "GJ"},
             {"0201002", "镀锌钢管", "DN25", "米", "XGJ"},
             {"1101001", "钢板", "6mm", "张", "gb"}});
    return t;
}

inline Table teams() {
    Table t = blank("sgdwku");
    fill(t, {{"7", "一队", "张三", "13900000001", "0101-1", "", "主楼"},
             {"17", "十七队", "李四", "13900000017", "0101-17", "", "车库"},
             {"3", "钢筋三队", "王五", "13900000003", "0101-3", "", "地下室"}});
    return t;
}

inline Table suppliers() {
    Table t = blank("hysbmku");
    fill(t, {{"012", "北京钢材公司", "BJGC"}, {"120", "天津建材", "TJJC"}, {"015", "钢材贸易", "GCMY"}});
    return t;
}

} // namespace tess::testing
