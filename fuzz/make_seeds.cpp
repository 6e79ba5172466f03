// Writes the seed tables of the dBase fuzzer: every catalogue table, empty and with rows.

#include "store/catalogue.h"
#include "store/table.h"

#include <QDate>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    int written = 0;
    for (const tess::TableDef& def : tess::catalogue::tables()) {
        tess::Table t(def.fields);
        if (!t.saveAs(QDir(dir).filePath(def.name + QStringLiteral("-empty.dbf")), nullptr)) return 1;
        for (int i = 0; i < 3; ++i) {
            const int r = t.appendBlank();
            for (int f = 0; f < t.fieldCount(); ++f) {
                switch (t.fields()[std::size_t(f)].type) {
                case tess::FieldType::Char: t.setText(r, f, QStringLiteral("编%1").arg(i), nullptr); break;
                case tess::FieldType::Numeric:
                case tess::FieldType::Float: t.setNumber(r, f, tess::Decimal(i * 7 - 3, 0), nullptr); break;
                case tess::FieldType::Date: t.setDate(r, f, QDate(2025, 3, i + 1), nullptr); break;
                case tess::FieldType::Logical: t.setLogical(r, f, i % 2, nullptr); break;
                }
            }
        }
        t.setDeleted(1, true);
        if (!t.saveAs(QDir(dir).filePath(def.name + QStringLiteral(".dbf")), nullptr)) return 1;
        written += 2;
    }
    std::printf("%d seed tables in %s\n", written, argv[1]);
    return 0;
}
