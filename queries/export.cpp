// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/export.h"

#include "platform/sheet/workbook.h"
#include "store/gbk.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace tess::queries {

namespace {

// Cells per piece of a sheet: pieces are made side by side, about a megabyte of XML each.
constexpr int kCellsPerPiece = 16384;

// What one sheet column reads and how its cells are formatted, settled once per export.
struct Cell {
    SheetColumn::From from = SheetColumn::From::Main;
    const Table* table = nullptr; // main or related; null: the column stays empty
    // Index into the fields of `table`, which for a related column is the related table and not
    // the main one.
    int field = -1;
    // Index into `layout.relations`, and equally into the per-piece `linkedRow` array. It is only
    // set once it has been range-checked.
    int relation = -1;
    FieldType type = FieldType::Char;
    sheet::Style textStyle = sheet::Style::General;
    sheet::Style numberStyle = sheet::Style::General;
    const SheetColumn* column = nullptr;
};

// The record of the related table linked to a main record; -1 when there is none.
int linked(const Relation& rel, const Table& main, int row) {
    // Negative keys are the unset defaults of Relation, so a half-filled relation counts as having
    // no linked record instead of indexing the fields with -1.
    if (!rel.table || rel.ownKey < 0 || rel.otherKey < 0) return -1;
    // The main table's key type picks the lookup: numeric keys go across as decimals, other keys
    // as bytes or as trimmed text depending on the related field. prepareLookups repeats the same
    // choice and has to change together with this one.
    const FieldType own = main.fields()[std::size_t(rel.ownKey)].type;
    if (own == FieldType::Numeric || own == FieldType::Float)
        return rel.table->findFirst(rel.otherKey, main.number(row, rel.ownKey));
    // Text keys go across as stored bytes: no conversion per row.
    if (rel.table->fields()[std::size_t(rel.otherKey)].type == FieldType::Char)
        return rel.table->findFirstBytes(rel.otherKey, main.key(row, rel.ownKey));
    return rel.table->findFirst(rel.otherKey, main.trimmed(row, rel.ownKey));
}

// Lookups build their index on first use; building it here, before the pieces are made side
// by side, leaves the threads only reading it.
void prepareLookups(const std::vector<Relation>& relations, const Table& main) {
    for (const Relation& rel : relations) {
        if (!rel.table || rel.ownKey < 0 || rel.otherKey < 0) continue;
        // The guards and branches mirror linked(), because a kind of lookup not used once here
        // would have its first use inside the pieces. The value searched for does not matter and
        // the result is dropped.
        const FieldType own = main.fields()[std::size_t(rel.ownKey)].type;
        if (own == FieldType::Numeric || own == FieldType::Float)
            rel.table->findFirst(rel.otherKey, Decimal());
        else if (rel.table->fields()[std::size_t(rel.otherKey)].type == FieldType::Char)
            rel.table->findFirstBytes(rel.otherKey, "0");
        else
            rel.table->findFirst(rel.otherKey, QStringLiteral("0"));
    }
}

// Writes one field value; the zero-blank rule leaves zeros out.
void writeField(sheet::SheetXml& x, int c, const Cell& cell, const Table& t, int row, bool zeroBlank) {
    switch (cell.type) {
    case FieldType::Char:
        // As the table stores it, trailing blanks included.
        x.gbkText(c, t.bytes(row, cell.field), cell.textStyle);
        return;
    case FieldType::Numeric:
    case FieldType::Float: {
        const Decimal v = t.number(row, cell.field);
        // Returning before any call on `x` leaves the cell out altogether, so a zero shows as
        // blank and not as 0.
        if (zeroBlank && v.isZero()) return;
        x.number(c, v, cell.numberStyle);
        return;
    }
    case FieldType::Date:
        x.date(c, t.date(row, cell.field));
        return;
    case FieldType::Logical:
        x.logical(c, t.logical(row, cell.field));
        return;
    }
}

bool isTextColumn(const ExportLayout& layout, int column) {
    // Layout columns count from 1 and code columns from 0: column 0 here matches an entry of 1 in
    // `textColumns`.
    return std::find(layout.textColumns.begin(), layout.textColumns.end(), column + 1) != layout.textColumns.end();
}

// Resolves each layout column into a Cell of the same index. A mapping that does not resolve keeps
// a null `table`, which the row loop takes as "write nothing", so the columns after it do not
// shift.
std::vector<Cell> settleCells(const ExportLayout& layout, const Table& main) {
    std::vector<Cell> cells(layout.columns.size());
    for (std::size_t k = 0; k < layout.columns.size(); ++k) {
        const SheetColumn& col = layout.columns[k];
        Cell& cell = cells[k];
        cell.from = col.from;
        // Points into `layout.columns`, so the layout must stay alive and its column list
        // unchanged for as long as the cells are used.
        cell.column = &col;
        cell.textStyle = isTextColumn(layout, int(k)) ? sheet::Style::Text : sheet::Style::General;
        if (col.from == SheetColumn::From::Computed) {
            // Computed values are written as whole numbers, hence no decimals. `table` stays null
            // here, since the value comes from `compute` and not from a field.
            cell.numberStyle = sheet::fixedStyle(0);
            continue;
        }
        const Table* t = &main;
        if (col.from == SheetColumn::From::Related) {
            if (col.relation < 0 || col.relation >= int(layout.relations.size())) continue;
            t = layout.relations[std::size_t(col.relation)].table;
            cell.relation = col.relation;
        }
        // Covers a relation without a table as well as a field number outside the table, including
        // the default -1.
        if (!t || col.field < 0 || col.field >= t->fieldCount()) continue;
        cell.table = t;
        cell.field = col.field;
        const Field& f = t->fields()[std::size_t(col.field)];
        cell.type = f.type;
        cell.numberStyle = sheet::fixedStyle(f.decimals);
    }
    return cells;
}

// Widths and formats of the columns, the same on every sheet; every column the sheet uses is
// listed, so each is sized to its cells.
std::vector<std::pair<int, sheet::Column>> sheetColumns(const ExportLayout& layout, const std::vector<Cell>& cells,
                                                        const std::vector<QStringList>& header) {
    // Keyed by 0-based column. The map merges the settings from cells, header, widths and text
    // columns, and hands them back in ascending column order.
    std::map<int, sheet::Column> cols;
    // Indexing alone creates a default entry, which is what lists a column that has neither width
    // nor style of its own.
    for (int k = 0; k < int(cells.size()); ++k) cols[k];
    for (const QStringList& row : header)
        for (int k = 0; k < int(row.size()); ++k) cols[k];
    for (const auto& [c, w] : layout.widths)
        if (c >= 1) cols[c - 1].width = w;
    for (int c : layout.textColumns)
        if (c >= 1) cols[c - 1].style = sheet::Style::Text;
    // A numeric column shows its field's decimals, also in cells typed in later.
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const Cell& cell = cells[k];
        const bool numeric = cell.from == SheetColumn::From::Computed ||
                             (cell.table && (cell.type == FieldType::Numeric || cell.type == FieldType::Float));
        // The text format wins over decimals: a numeric column also named in `textColumns` keeps
        // the Text style set above.
        if (numeric && !isTextColumn(layout, int(k))) cols[int(k)].style = cell.numberStyle;
    }
    return {cols.begin(), cols.end()};
}

} // namespace

std::vector<QStringList> headerRows(const ExportLayout& layout, const Table& main) {
    if (!layout.header.empty()) return layout.header;
    QStringList names;
    for (const SheetColumn& c : layout.columns) {
        const Table* t = nullptr;
        if (c.from == SheetColumn::From::Main)
            t = &main;
        else if (c.from == SheetColumn::From::Related && c.relation >= 0 && c.relation < int(layout.relations.size()))
            t = layout.relations[std::size_t(c.relation)].table;
        // A computed or unresolved column gets an empty name, not a missing one, so the later
        // names stay above their own columns.
        names << (t && c.field >= 0 && c.field < t->fieldCount() ? t->fields()[std::size_t(c.field)].name : QString());
    }
    return {names};
}

bool exportRows(const ExportLayout& layout, const Table& main, const std::vector<int>& rows, const QString& path,
                QString* error, ExportResult* result, const ExportProgress& progress) {
    // The records that become sheet rows, in the grid's order.
    std::vector<int> kept;
    kept.reserve(rows.size());
    for (int row : rows) {
        // Dropping rows before anything is counted matters, because sheets, pieces and progress
        // are all computed from the size of `kept`. A row number given twice is kept twice.
        if (row < 0 || row >= main.rowCount()) continue;
        if (layout.skipDeleted && main.isDeleted(row)) continue;
        kept.push_back(row);
    }
    const std::vector<QStringList> header = headerRows(layout, main);
    const int headRows = std::max<int>(1, int(header.size()));
    const long long perSheet = kRowsPerSheet - headRows;
    const long long total = (long long)kept.size();
    // Rounds up, and gives at least one sheet so that an empty export still has its header. With
    // one header row a sheet takes 65535 records, so 65536 records need two sheets.
    const int sheetCount = std::max<long long>(1, (total + perSheet - 1) / perSheet);

    const std::vector<Cell> cells = settleCells(layout, main);
    // Wide tables get fewer rows per piece, within limits: 10 columns give 1638 rows, 2 columns
    // give 8192 cut to 4096, and 300 columns give 54 raised to 64.
    const int kRowsPerPiece = std::clamp(kCellsPerPiece / std::max<int>(1, int(cells.size())), 64, 4096);
    const auto columns = sheetColumns(layout, cells, header);
    std::vector<std::vector<std::string>> headUtf8(header.size());
    for (std::size_t r = 0; r < header.size(); ++r)
        for (const QString& h : header[r]) {
            // Converted once here, since the same header is written again on every sheet.
            const QByteArray u = h.toUtf8();
            headUtf8[r].emplace_back(u.constData(), std::size_t(u.size()));
        }
    prepareLookups(layout.relations, main);

    // Records written when the first `n` pieces are: for reporting progress and a stop.
    std::vector<long long> recordsAfter{0};
    std::vector<sheet::SheetPlan> plans;
    for (int s = 0; s < sheetCount; ++s) {
        const long long first = s * perSheet;
        const long long count = std::min(perSheet, total - first);
        sheet::SheetPlan plan;
        plan.name = sheetName(s + 1);
        plan.columns = columns;
        plan.frozenRows = headRows;
        // At least one piece even without records, because piece 0 is the one that writes the
        // header.
        plan.pieces = std::max<int>(1, int((count + kRowsPerPiece - 1) / kRowsPerPiece));
        // One entry per piece, running on across sheets. With 1638 rows per piece and a full sheet
        // of 65535 records, piece 40 ends at 65520 and piece 41 at 65535, where the next sheet's
        // count starts.
        for (int p = 0; p < plan.pieces; ++p)
            recordsAfter.push_back(first + std::min<long long>(count, (long long)(p + 1) * kRowsPerPiece));
        // `first` and `count` are copied because they end with this loop pass, while the function
        // runs later from writeWorkbook. The rest is held by reference to locals that outlive that
        // call; pieces share them, so they must only be read here.
        plan.write = [&, first, count, kRowsPerPiece](int piece, sheet::SheetXml& x) {
            if (piece == 0) {
                for (std::size_t r = 0; r < headUtf8.size(); ++r) {
                    x.beginRow(int(r));
                    for (std::size_t c = 0; c < headUtf8[r].size(); ++c)
                        if (!headUtf8[r][c].empty())
                            x.text(int(c), headUtf8[r][c],
                                   isTextColumn(layout, int(c)) ? sheet::Style::Text : sheet::Style::General);
                }
            }
            // Local to the call, so pieces made at the same time do not overwrite each other's
            // links.
            std::vector<int> linkedRow(layout.relations.size());
            const long long from = (long long)piece * kRowsPerPiece;
            const long long to = std::min<long long>(count, from + kRowsPerPiece);
            for (long long i = from; i < to; ++i) {
                // `i` counts records within this sheet; adding `first` turns it into a position in
                // `kept`. The sheet row is `i` plus the header rows, so with one header row record
                // 0 lands on row index 1.
                const int row = kept[std::size_t(first + i)];
                x.beginRow(int(i) + headRows);
                bool linkedDone = false;
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    const Cell& cell = cells[k];
                    const int c = int(k);
                    switch (cell.from) {
                    case SheetColumn::From::Main:
                        if (cell.table) writeField(x, c, cell, main, row, layout.zeroBlank);
                        break;
                    case SheetColumn::From::Related: {
                        if (!cell.table) break;
                        // The links are looked up at the first related column that has a table and
                        // reused for the rest of the row. A layout without such columns does no
                        // lookups.
                        if (!linkedDone) {
                            for (std::size_t q = 0; q < layout.relations.size(); ++q)
                                linkedRow[q] = linked(layout.relations[q], main, row);
                            linkedDone = true;
                        }
                        // No related record: the cells stay blank.
                        const int other = linkedRow[std::size_t(cell.relation)];
                        if (other >= 0) writeField(x, c, cell, *cell.table, other, layout.zeroBlank);
                        break;
                    }
                    case SheetColumn::From::Computed: {
                        if (!cell.column->compute) break;
                        const std::optional<Decimal> v = cell.column->compute(main, row);
                        if (!v) break;
                        const auto whole = v->rescaled(0);
                        // A zero is left blank here whatever `zeroBlank` says; that flag only
                        // governs stored fields.
                        if (whole && !whole->isZero()) x.number(c, *whole, cell.numberStyle);
                        break;
                    }
                    }
                }
            }
        };
        plans.push_back(std::move(plan));
    }

    const sheet::WriteProgress onPiece = [&](long long done, long long) {
        // `done` pieces index straight into `recordsAfter`, whose leading 0 stands for nothing
        // written yet. Without a progress callback the answer is always to go on.
        return !progress || progress(recordsAfter[std::size_t(done)], total);
    };
    sheet::WriteOutcome outcome;
    QString why;
    const bool ok = sheet::writeWorkbook(path, plans, onPiece, &outcome, &why);
    ExportResult res;
    // Taken from the pieces the writer reports, so a stopped export counts only those. The index
    // is capped at the last entry, which holds the full total.
    res.records = recordsAfter[std::size_t(std::min<long long>(outcome.pieces, (long long)recordsAfter.size() - 1))];
    res.sheets = outcome.sheets;
    res.cancelled = outcome.stopped;
    // `error` is touched only on failure, while `result` is filled in either way, so a caller can
    // still see how far a failed or stopped export came.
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
