#include "queries/export.h"

#include "platform/sheet/workbook.h"
#include "store/gbk.h"

#include <algorithm>
#include <numeric>

namespace tess::queries {

namespace {

// The record of the related table linked to a main record; -1 when there is none.
int linked(const Relation& rel, const Table& main, int row) {
    if (!rel.table || rel.ownKey < 0 || rel.otherKey < 0) return -1;
    const FieldType t = main.fields()[std::size_t(rel.ownKey)].type;
    if (t == FieldType::Numeric || t == FieldType::Float) return rel.table->findFirst(rel.otherKey, main.number(row, rel.ownKey));
    return rel.table->findFirst(rel.otherKey, main.trimmed(row, rel.ownKey));
}

// Writes one field value; the zero-blank rule leaves zeros out.
bool writeField(sheet::Workbook& wb, int r, int c, const Table& t, int row, int field, bool zeroBlank) {
    if (field < 0 || field >= t.fieldCount()) return true;
    switch (t.fields()[std::size_t(field)].type) {
    case FieldType::Char:
        // As the table stores it, trailing blanks included.
        return wb.writeText(r, c, gbk::decode(t.bytes(row, field)));
    case FieldType::Numeric:
    case FieldType::Float: {
        const Decimal v = t.number(row, field);
        if (zeroBlank && v.isZero()) return true;
        return wb.writeNumber(r, c, v.toDouble());
    }
    case FieldType::Date: {
        const QDate d = t.date(row, field);
        return d.isValid() ? wb.writeDate(r, c, d) : true;
    }
    case FieldType::Logical: return wb.writeLogical(r, c, t.logical(row, field));
    }
    return true;
}

void startSheet(sheet::Workbook& wb, int number, const ExportLayout& layout, const std::vector<QStringList>& header) {
    wb.addSheet(sheetName(number));
    // Widths and text formats, column by column, merged.
    std::vector<int> cols;
    for (const auto& [c, w] : layout.widths) cols.push_back(c);
    for (int c : layout.textColumns) cols.push_back(c);
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
    for (int c : cols) {
        if (c < 1) continue;
        double width = 8.43;  // the spreadsheet's default
        for (const auto& [k, w] : layout.widths)
            if (k == c) width = w;
        const bool text = std::find(layout.textColumns.begin(), layout.textColumns.end(), c) != layout.textColumns.end();
        wb.setColumn(c - 1, width, text);
    }
    for (std::size_t r = 0; r < header.size(); ++r)
        for (int c = 0; c < header[r].size(); ++c)
            if (!header[r][c].isEmpty()) wb.writeText(int(r), c, header[r][c]);
}

} // namespace

std::vector<QStringList> headerRows(const ExportLayout& layout, const Table& main) {
    if (!layout.header.empty()) return layout.header;
    QStringList names;
    for (const SheetColumn& c : layout.columns) {
        const Table* t = nullptr;
        if (c.from == SheetColumn::From::Main) t = &main;
        else if (c.from == SheetColumn::From::Related && c.relation >= 0 && c.relation < int(layout.relations.size()))
            t = layout.relations[std::size_t(c.relation)].table;
        names << (t && c.field >= 0 && c.field < t->fieldCount() ? t->fields()[std::size_t(c.field)].name : QString());
    }
    return {names};
}

bool exportRows(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path,
                QString* error, ExportResult* result, const ExportProgress& progress) {
    ExportResult res;
    sheet::Workbook wb(path);
    if (!wb.isOpen()) {
        if (error) *error = wb.lastError();
        return false;
    }
    const std::vector<QStringList> header = headerRows(layout, main);
    const int headRows = std::max<int>(1, int(header.size()));
    const long long perSheet = kRowsPerSheet - headRows;
    startSheet(wb, 1, layout, header);
    res.sheets = 1;

    std::vector<int> linkedRow(layout.relations.size());
    const long long total = (long long)rows.size();
    long long i = 0;  // records written
    long long seen = 0;
    for (int row : rows) {
        ++seen;
        if (progress && seen % 1024 == 0 && !progress(seen, total)) {
            res.cancelled = true;
            break;
        }
        if (row < 0 || row >= main.rowCount()) continue;
        if (layout.skipDeleted && main.isDeleted(row)) continue;
        ++i;
        if (i > 1 && (i - 1) % perSheet == 0) {
            const int s = int((i - 1) / perSheet) + 1;
            startSheet(wb, s, layout, header);
            res.sheets = s;
        }
        const int r = int((i - 1) % perSheet) + headRows;
        for (std::size_t k = 0; k < layout.relations.size(); ++k) linkedRow[k] = -1;
        bool linkedDone = false;
        for (std::size_t k = 0; k < layout.columns.size(); ++k) {
            const SheetColumn& col = layout.columns[k];
            const int c = int(k);
            switch (col.from) {
            case SheetColumn::From::Main: writeField(wb, r, c, main, row, col.field, layout.zeroBlank); break;
            case SheetColumn::From::Related: {
                if (col.relation < 0 || col.relation >= int(layout.relations.size())) break;
                if (!linkedDone) {
                    for (std::size_t q = 0; q < layout.relations.size(); ++q)
                        linkedRow[q] = linked(layout.relations[q], main, row);
                    linkedDone = true;
                }
                const int other = linkedRow[std::size_t(col.relation)];
                // No related record: the cells stay blank.
                if (other >= 0)
                    writeField(wb, r, c, *layout.relations[std::size_t(col.relation)].table, other, col.field,
                               layout.zeroBlank);
                break;
            }
            case SheetColumn::From::Computed: {
                if (!col.compute) break;
                const std::optional<Decimal> v = col.compute(main, row);
                if (!v) break;
                const auto whole = v->rescaled(0);
                if (whole && !whole->isZero()) wb.writeNumber(r, c, double(whole->units()));
                break;
            }
            }
        }
        if (!wb.lastError().isEmpty()) break;
    }
    res.records = i;
    if (progress && !res.cancelled) progress(total, total);
    QString why;
    const bool ok = wb.close(&why);
    if (!ok && error) *error = why;
    if (result) *result = res;
    return ok;
}

std::vector<int> allRows(const Table& t) {
    std::vector<int> rows(std::size_t(t.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

} // namespace tess::queries
