// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-table operations: appending another table's rows, sorting, totalling by a key.
// The passes of month-end work that need more than these build on the same pieces: the key
// sort (store/keyedrows.h), the key look-up (store/keytable.h), reading ahead
// (store/readahead.h) and passes over rows on all cores (store/parallel.h).

#include "store/table.h"
#include "store/messages.h"

#include "store/parallel.h"
#include "store/tablebytes.h"

#include <algorithm>
#include <cstring>

namespace tess {

using namespace tablebytes;

// ---------------------------------------------------------------- whole-table operations

bool Table::appendFrom(const Table& src, QString* error, const RowPredicate& pred) {
    // Here pred sees the source row before it is copied, and no settle is passed, so what is
    // appended stays.
    return appendRows(src, error, pred, {});
}

// settle is called with the new row's number in this table, after its fields are converted, and
// returning false takes the row out again. With a large source it runs on several cores at once
// and in no fixed order, so it must keep to its own row and not count on earlier ones being there.
bool Table::appendKeeping(const Table& src, QString* error, const RowSettle& settle) {
    return appendRows(src, error, {}, settle);
}

// Plans the copy once from the two layouts, then runs that plan for each live source row. It is
// all or nothing: the first row that cannot be converted puts the row count back to where it
// began.
bool Table::appendRows(const Table& src, QString* error, const RowPredicate& pred, const RowSettle& settle) {
    struct Map {
        int target;
        int source;
        bool raw;
    };
    std::vector<Map> maps;
    for (int t = 0; t < fieldCount(); ++t) {
        // Fields pair up by name, not by position. A target field the source lacks gets no entry
        // here and so stays blank in the new rows.
        const int s = src.fieldIndex(fields_[std::size_t(t)].name);
        if (s < 0) continue;
        const Field& a = fields_[std::size_t(t)];
        const Field& b = src.fields_[std::size_t(s)];
        // Numeric and Float count as one kind, so a Numeric 10,2 goes into a Float 10,2 byte for
        // byte, while a Numeric 10,2 into a Numeric 12,2 has to be converted.
        const bool sameKind = (a.type == b.type) || ((a.type == FieldType::Numeric || a.type == FieldType::Float) &&
                                                     (b.type == FieldType::Numeric || b.type == FieldType::Float));
        maps.push_back({t, s, sameKind && a.width == b.width && a.decimals == b.decimals});
    }
    // Fields that lie side by side in both layouts and are copied as they are go as one block;
    // every other byte of a new row starts blank, as appendBlank leaves it.
    struct Block {
        int to, from, length;
    };
    std::vector<Block> blocks, blanks; // blanks: `to` and `length` only
    std::vector<Map> converted;
    for (const Map& m : maps) {
        const Field& a = fields_[std::size_t(m.target)];
        const Field& b = src.fields_[std::size_t(m.source)];
        if (!m.raw) {
            // A converted field joins no block, so the gap it leaves is blanked first and its
            // conversion then writes over the blanks.
            converted.push_back(m);
        } else if (!blocks.empty() && blocks.back().to + blocks.back().length == a.offset &&
                   blocks.back().from + blocks.back().length == b.offset) {
            // Both ends must meet. With fields at 1 (width 8) and 9 (width 10) here, lying at 5
            // and 13 in the source, block {1, 5, 8} grows to {1, 5, 18}.
            blocks.back().length += a.width;
        } else {
            blocks.push_back({a.offset, b.offset, a.width});
        }
    }
    // Starting from 0 puts the deletion mark, byte 0, into the first blank, as fields begin at 1;
    // that is what makes a new row a live one. With a record of 30 bytes and blocks at 1 (length
    // 8) and 20 (length 10), the blanks are 0 (length 1) and 9 (length 11).
    int covered = 0; // the fields are in the order of their offsets, so the blocks are too
    for (const Block& k : blocks) {
        if (k.to > covered) blanks.push_back({covered, 0, k.to - covered});
        covered = k.to + k.length;
    }
    if (covered < recordLength_) blanks.push_back({covered, 0, recordLength_ - covered});
    const int before = rows_;
    // Room for the whole source, deleted and refused rows included, so the buffer does not move
    // while rows are being added.
    reserveRows(std::size_t(rows_) + std::size_t(src.rowCount()));
    auto undo = [&](const QString& why) {
        // The bytes already written stay behind the last row, where they no longer count. An index
        // may already hold some of the withdrawn rows, so all indexes go too.
        rows_ = before;
        dropIndexes();
        if (error) *error = why;
        return false;
    };
    // The row number reported is the source's own, deleted rows counted, starting from 1.
    auto failure = [&](int r, const QString& why) {
        return QStringLiteral("从 %1 第 %2 行追加时出错：%3").arg(fileLabel(src.path_)).arg(r + 1).arg(why);
    };
    // The appended rows that settle() gives up, taken out once all are in.
    std::vector<char> given;
    auto settled = [&](int row) {
        if (settle && !settle(row)) given[std::size_t(row - before)] = 1;
    };
    // Closes the gaps among the appended rows and leaves the older ones where they are. With
    // before = 100 and given = {0, 1, 0}, row 102 moves to 101 and rows_ becomes 102. When no
    // settle was passed, given is empty and this returns at once.
    auto takeOutGiven = [&] {
        if (std::find(given.begin(), given.end(), 1) == given.end()) return;
        int w = before;
        for (int r = before; r < rows_; ++r) {
            if (given[std::size_t(r - before)]) continue;
            if (w != r) std::memcpy(rec(w), rec(r), std::size_t(recordLength_));
            ++w;
        }
        rows_ = w;
        modified_ = true;
        dropIndexes();
    };
    // Source row r into row `row`; false with the reason.
    auto copyRow = [&](int r, int row, QString* reason) {
        char* to = rec(row);
        const char* from = src.rec(r);
        for (const Block& k : blanks) std::memset(to + k.to, ' ', std::size_t(k.length));
        for (const Block& k : blocks) std::memcpy(to + k.to, from + k.from, std::size_t(k.length));
        for (const Map& m : converted) {
            const Field& a = fields_[std::size_t(m.target)];
            const Field& b = src.fields_[std::size_t(m.source)];
            QString& why = *reason;
            bool ok = true;
            // Pairs with no conversion, such as a date into a number or text into a logical, are
            // not errors: ok stays true and the field stays blank.
            switch (a.type) {
            case FieldType::Char:
                if (b.type == FieldType::Char) {
                    std::string_view v = src.bytes(r, m.source);
                    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
                    // Padding has been trimmed by now, so "ABC" from a field of width 20 fits one
                    // of width 3. Longer text fails the append; it is not cut short.
                    if (v.size() > std::size_t(a.width)) {
                        ok = false;
                        why = QStringLiteral("%1：文字“%2”超出字段宽度 %3")
                                  .arg(where(m.target), quoted(src.text(r, m.source)))
                                  .arg(a.width);
                    } else {
                        writeBytes(row, m.target, v);
                    }
                } else {
                    ok = setText(row, m.target, src.display(r, m.source), &why);
                }
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                if (b.type == FieldType::Numeric || b.type == FieldType::Float) {
                    ok = setNumber(row, m.target, src.number(r, m.source), &why);
                } else if (b.type == FieldType::Char) {
                    ok = setFromText(row, m.target, src.text(r, m.source), &why);
                }
                break;
            case FieldType::Date:
                if (b.type == FieldType::Date) {
                    writeBytes(row, m.target, src.bytes(r, m.source));
                } else if (b.type == FieldType::Char) {
                    ok = setFromText(row, m.target, src.text(r, m.source), &why);
                }
                break;
            case FieldType::Logical:
                if (b.type == FieldType::Logical) writeBytes(row, m.target, src.bytes(r, m.source));
                break;
            }
            if (!ok) return false;
        }
        return true;
    };
    // A month of slips appended to a year: rows copied on all cores, each to its own row; the
    // first source row that fails is the one reported, as one by one.
    if (!pred && std::size_t(src.rowCount()) >= kRowCopy.least) {
        // Target places are settled beforehand, so no core has to wait for another to know where
        // its rows go. Five source rows with the second deleted give {0, -1, 1, 2, 3} and n = 4.
        std::vector<int> at(std::size_t(src.rowCount()));
        int n = 0;
        for (int r = 0; r < src.rowCount(); ++r) at[std::size_t(r)] = src.isDeleted(r) ? -1 : n++;
        // With no index left, touched() returns at once; otherwise the cores would be changing one
        // shared map as they fill in keys.
        dropIndexes();
        const int first = appendUnset(n); // copyRow lays out every byte
        if (settle) given.assign(std::size_t(n), 0);
        FirstFailure failed;
        parallelFor(std::size_t(src.rowCount()), kRowCopy, [&](std::size_t from, std::size_t to) {
            QString why;
            for (int r = int(from); r < int(to); ++r) {
                if (at[std::size_t(r)] < 0) continue;
                if (copyRow(r, first + at[std::size_t(r)], &why)) {
                    settled(first + at[std::size_t(r)]);
                    continue;
                }
                failed.offer(r, failure(r, why));
                // Later rows of this stretch cannot be the first failure, so it stops here. Other
                // stretches carry on, as one of them may hold an earlier row.
                return;
            }
        });
        // Checked before any row is taken out, as a failed append withdraws all of its rows
        // anyway.
        if (failed.failed()) return undo(failed.message());
        takeOutGiven();
        return true;
    }
    for (int r = 0; r < src.rowCount(); ++r) {
        if (src.isDeleted(r)) continue;
        if (pred && !pred(src, r)) continue;
        QString why;
        const int row = appendBlank();
        if (!copyRow(r, row, &why)) return undo(failure(r, why));
        if (settle) {
            // The entry must exist before settled() runs, since it writes to given[row - before].
            given.push_back(0);
            settled(row);
        }
    }
    takeOutGiven();
    return true;
}

// Returns the live rows that pass pred as a new table and leaves this one as it is. Rows with
// equal keys keep their present order on both paths below, and key numbers that name no field are
// ignored.
Table Table::sortedBy(const std::vector<int>& keyFields, const RowPredicate& pred) const {
    std::vector<int> order;
    order.reserve(std::size_t(rows_));
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        if (pred && !pred(*this, r)) continue;
        order.push_back(r);
    }
    // Numeric keys compare by value; parse each once.
    std::vector<std::vector<Decimal>> numeric(keyFields.size());
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        const int f = keyFields[k];
        if (f < 0 || f >= fieldCount()) continue;
        const FieldType t = fields_[std::size_t(f)].type;
        if (t != FieldType::Numeric && t != FieldType::Float) continue;
        // Indexed by row number, not by place in order, so it spans all rows though just the
        // chosen ones are parsed. An empty entry in numeric later means that the key is compared
        // as bytes.
        numeric[k].resize(std::size_t(rows_));
        for (const int r : order) numeric[k][std::size_t(r)] = number(r, f);
    }
    // Text, date and logical keys are laid side by side per row, so a comparison reads one
    // short run of bytes instead of two records.
    bool allBytes = !keyFields.empty();
    std::size_t stride = 0;
    for (std::size_t k = 0; k < keyFields.size(); ++k) {
        const int f = keyFields[k];
        // A single numeric or unknown key sends the whole sort down the general path, because
        // number text does not sort by value: "-2" would come after "-1".
        if (f < 0 || f >= fieldCount() || !numeric[k].empty()) {
            allBytes = false;
            break;
        }
        stride += std::size_t(fields_[std::size_t(f)].width);
    }
    if (allBytes) {
        std::vector<char> keys(order.size() * stride);
        for (std::size_t i = 0; i < order.size(); ++i) {
            char* k = keys.data() + i * stride;
            for (const int f : keyFields) {
                const Field& fd = fields_[std::size_t(f)];
                // Since each key has a fixed width, one memcmp over the run gives the same answer
                // as comparing the keys in turn. A date (8) and a text of 6 make a stride of 14,
                // and row i's run starts at 14 * i.
                std::memcpy(k, rec(order[i]) + fd.offset, std::size_t(fd.width));
                k += fd.width;
            }
        }
        std::vector<int> pos(order.size());
        for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = int(i);
        // std::sort does not keep equal elements in order by itself. The positions follow the row
        // order, so comparing them on a tie does it.
        std::sort(pos.begin(), pos.end(), [&](int a, int b) {
            const int c =
                std::memcmp(keys.data() + std::size_t(a) * stride, keys.data() + std::size_t(b) * stride, stride);
            return c != 0 ? c < 0 : a < b; // ties keep their order
        });
        std::vector<int> sorted(order.size());
        // pos holds places in order, not row numbers, so it is translated back before the copy.
        for (std::size_t i = 0; i < pos.size(); ++i) sorted[i] = order[std::size_t(pos[i])];
        order.swap(sorted);
    } else {
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            for (std::size_t k = 0; k < keyFields.size(); ++k) {
                const int f = keyFields[k];
                if (f < 0 || f >= fieldCount()) continue;
                if (!numeric[k].empty()) {
                    const Decimal& a = numeric[k][std::size_t(x)];
                    const Decimal& b = numeric[k][std::size_t(y)];
                    if (a != b) return a < b;
                    continue;
                }
                const Field& fd = fields_[std::size_t(f)];
                const int c = std::memcmp(rec(x) + fd.offset, rec(y) + fd.offset, std::size_t(fd.width));
                if (c != 0) return c < 0;
            }
            return false;
        });
    }
    Table out = emptyCopy();
    out.reserveRows(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        std::memcpy(out.rec(int(i)), rec(order[i]), std::size_t(recordLength_));
    // The rows were laid straight into the reserved space, so the count is set by hand. The new
    // table has no index that would need to hear of them.
    out.rows_ = int(order.size());
    out.modified_ = true;
    return out;
}

// Rows come out in the order given, repeats included, and numbers outside the table are skipped:
// {4, 1, 4, -1} from a table of ten rows gives three rows. Deletion marks are copied along with
// the rest of the record.
Table Table::picked(const std::vector<int>& rows) const {
    Table out = emptyCopy();
    out.reserveRows(rows.size());
    int n = 0;
    for (const int r : rows) {
        if (r < 0 || r >= rows_) continue;
        std::memcpy(out.rec(n++), rec(r), std::size_t(recordLength_));
    }
    out.rows_ = n;
    out.modified_ = true;
    return out;
}

// Adds up runs of neighbouring rows with equal keys, so the table has to be in key order already.
// Rows A 10, A 5, B 7 give A 15 and B 7, but A, B, A would give three rows. An empty table gives
// an empty result.
std::optional<Table> Table::totalledBy(const std::vector<int>& keyFields, const std::vector<int>& sumFields,
                                       QString* error) const {
    Table out = emptyCopy();
    std::vector<Decimal> sums(sumFields.size());
    int first = -1;
    auto sameKey = [&](int x, int y) {
        for (const int f : keyFields) {
            const Field& fd = fields_[std::size_t(f)];
            if (fd.type == FieldType::Numeric || fd.type == FieldType::Float) {
                // By value, so 1.5 and 1.50 belong to one group though their bytes differ.
                if (number(x, f) != number(y, f)) return false;
            } else if (bytes(x, f) != bytes(y, f)) {
                return false;
            }
        }
        return true;
    };
    auto flush = [&]() {
        if (first < 0) return true;
        const int row = out.appendBlank();
        // Fields that are neither key nor sum take their values from the group's first row.
        std::memcpy(out.rec(row), rec(first), std::size_t(recordLength_));
        for (std::size_t k = 0; k < sumFields.size(); ++k) {
            // A total that cannot be stored in its field ends the whole operation with nullopt; no
            // partial result is handed out.
            if (!out.setNumber(row, sumFields[k], sums[k], error)) return false;
        }
        return true;
    };
    for (int r = 0; r < rows_; ++r) {
        if (isDeleted(r)) continue;
        // A row is compared with the first of its group. On a change the finished group is written
        // out before first and sums are set for the new one.
        if (first < 0 || !sameKey(first, r)) {
            if (!flush()) return std::nullopt;
            first = r;
            std::fill(sums.begin(), sums.end(), Decimal());
        }
        for (std::size_t k = 0; k < sumFields.size(); ++k) sums[k] += number(r, sumFields[k]);
    }
    // No later row follows to close the last group, so it is written here.
    if (!flush()) return std::nullopt;
    return out;
}
} // namespace tess
