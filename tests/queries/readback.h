// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a written workbook back with an independent reader (openpyxl under Debian's python),
// so the tests see what a spreadsheet application sees.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace tess::test {

// Per sheet: "name", "maxRow", "freeze" (the first cell below the frozen rows, or null), "widths" {A: w}, "formats" {A:
// fmt} (column formats), "rows" {"1": [cells]} for the rows asked for (negative: counted from the end, -1 the last); a
// cell is null or {"v": value, "t": "s"|"n"|"d"|"b", "f": number format}.
inline QJsonArray readWorkbook(const QString& path, const QList<int>& rows = {1, 2, 3, -1}) {
    static const char* script = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
want = [int(x) for x in sys.argv[2].split(',')]
out = []
for ws in wb.worksheets:
    sheet = {'name': ws.title, 'maxRow': ws.max_row, 'widths': {}, 'formats': {}, 'rows': {}, 'freeze': ws.freeze_panes}
    for k, d in ws.column_dimensions.items():
        sheet['widths'][k] = d.width
        sheet['formats'][k] = d.number_format
    # One pass over the rows: ws[r] would scan the whole sheet for each row asked for.
    rows = {w if w > 0 else ws.max_row + 1 + w for w in want}
    for r, row in enumerate(ws.iter_rows(min_row=1, max_row=ws.max_row), start=1):
        if r not in rows: continue
        cells = []
        for c in row:
            if c.value is None: cells.append(None); continue
            v = c.value
            t = {'s': 's', 'n': 'n', 'd': 'd', 'b': 'b'}.get(c.data_type, c.data_type)
            if c.is_date: t = 'd'; v = v.strftime('%Y-%m-%d')
            cells.append({'v': v, 't': t, 'f': c.number_format})
        sheet['rows'][str(r)] = cells
    out.append(sheet)
print(json.dumps(out))
)PY";
    QStringList list;
    for (int r : rows) list << QString::number(r);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(script), path, list.join(',')});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

inline QJsonArray sheetRow(const QJsonArray& book, int sheet, int row) {
    return book[sheet].toObject()[QStringLiteral("rows")].toObject()[QString::number(row)].toArray();
}

} // namespace tess::test
