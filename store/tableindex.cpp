// SPDX-License-Identifier: GPL-3.0-or-later
// The key index: what index tags give, the first row whose field equals a key. Built on first
// use per field, extended in place by the usual append-then-set, dropped when rows move.

#include "store/table.h"

#include "store/gbk.h"
#include "store/tablebytes.h"

namespace tess {

using namespace tablebytes;

// ---------------------------------------------------------------- key lookups

std::string Table::indexKey(int row, int field) const {
    const Field& f = fields_[std::size_t(field)];
    if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
        std::int64_t u;
        int sc;
        const std::string_view b = bytes(row, field);
        if (parseNumber(b.data(), int(b.size()), &u, &sc) != NumParse::Ok) return {};
        return Decimal(u, sc).toString(Decimal::kMaxScale);
    }
    return std::string(key(row, field));
}

const Table::KeyIndex& Table::indexFor(int field) const {
    auto it = indexes_.find(field);
    if (it != indexes_.end()) return it->second;
    KeyIndex& idx = indexes_[field];
    idx.next.assign(std::size_t(rows_), -1);
    idx.head.reserve(std::size_t(rows_));
    for (int r = rows_ - 1; r >= 0; --r) {
        std::string k = indexKey(r, field);
        if (k.empty()) continue;
        auto [h, inserted] = idx.head.try_emplace(std::move(k), r);
        if (!inserted) {
            idx.next[std::size_t(r)] = h->second;
            h->second = r;
        }
    }
    return idx;
}

void Table::touched(int row, int field, bool wasBlank) {
    if (indexes_.empty()) return;
    auto it = indexes_.find(field);
    if (it == indexes_.end()) return;
    // Filling the key of the last row (the usual append-then-set) extends the lookup in
    // place; any other change of a key rebuilds it when next used.
    if (!wasBlank || row != rows_ - 1) {
        indexes_.erase(it);
        return;
    }
    KeyIndex& idx = it->second;
    std::string k = indexKey(row, field);
    if (k.empty()) return;
    auto [h, inserted] = idx.head.try_emplace(std::move(k), row);
    if (!inserted) {
        int r = h->second;
        while (idx.next[std::size_t(r)] >= 0) r = idx.next[std::size_t(r)];
        idx.next[std::size_t(r)] = row;
    }
}

void Table::dropIndexes() { indexes_.clear(); }

int Table::findFirst(int field, QStringView key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const Field& f = fields_[std::size_t(field)];
    if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
        const auto d = Decimal::parse(key.trimmed().toString().toStdString());
        return d ? findFirst(field, *d, includeDeleted) : -1;
    }
    std::string enc;
    if (!gbk::encode(key, enc)) return -1;
    return findFirstBytes(field, enc, includeDeleted);
}

int Table::findFirstBytes(int field, std::string_view key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const Field& f = fields_[std::size_t(field)];
    // Numbers compare by value; text, dates and logicals by their stored bytes, trimmed.
    if (f.type == FieldType::Numeric || f.type == FieldType::Float)
        return findFirst(field, gbk::decode(key), includeDeleted);
    const std::string k(trimBytes(key));
    if (k.empty()) return -1;
    const KeyIndex& idx = indexFor(field);
    auto it = idx.head.find(k);
    if (it == idx.head.end()) return -1;
    for (int r = it->second; r >= 0; r = idx.next[std::size_t(r)]) {
        if (includeDeleted || !isDeleted(r)) return r;
    }
    return -1;
}

int Table::findFirst(int field, const Decimal& key, bool includeDeleted) const {
    if (field < 0 || field >= fieldCount()) return -1;
    const KeyIndex& idx = indexFor(field);
    auto it = idx.head.find(key.toString(Decimal::kMaxScale));
    if (it == idx.head.end()) return -1;
    for (int r = it->second; r >= 0; r = idx.next[std::size_t(r)]) {
        if (includeDeleted || !isDeleted(r)) return r;
    }
    return -1;
}
} // namespace tess
