#include "app/tsv.h"

#include <cstdio>

namespace tess::app {
namespace {

// One TSV cell: the characters that would break a line or a column are written as escapes.
void appendCell(QString& line, const QString& value) {
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case '\\': line += QLatin1String("\\\\"); break;
        case '\t': line += QLatin1String("\\t"); break;
        case '\n': line += QLatin1String("\\n"); break;
        case '\r': line += QLatin1String("\\r"); break;
        default: line += ch;
        }
    }
}

void writeLine(QString& line) {
    line += QLatin1Char('\n');
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    line.clear();
}

} // namespace

bool printTable(const Table& table) {
    QString line;
    for (int f = 0; f < table.fieldCount(); ++f) {
        if (f) line += QLatin1Char('\t');
        appendCell(line, table.fields()[std::size_t(f)].name);
    }
    writeLine(line);
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.isDeleted(r)) line += QLatin1Char('*');
        for (int f = 0; f < table.fieldCount(); ++f) {
            if (f) line += QLatin1Char('\t');
            appendCell(line, table.display(r, f));
        }
        writeLine(line);
    }
    std::fflush(stdout);
    return !std::ferror(stdout);
}

} // namespace tess::app
