// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table file written front to back as its rows are made, never held whole: records go to the
// file in the caller's pieces, and the header, which holds the count, is written last. For a
// large output made from other files in one pass (the year's detail ledger at posting).
//
//     TableWriter w;
//     if (!w.open(path, &error)) ...
//     w.write(records, rows);              // as often as there are pieces
//     w.finish(fields, recordLength, &error, &digest);   // header, end mark, flushed

#include "store/table.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tess {

class TableWriter {
public:
    TableWriter() = default;
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // Opens `path` (an existing file is emptied) for a table of `fieldCount` fields (those
    // given to finish()).
    bool open(const QString& path, int fieldCount, QString* error);
    // `rows` records of `recordLength` bytes each, after those written before.
    bool write(const char* records, std::size_t bytes, std::size_t rows, QString* error);
    // The header and the end mark, the file flushed to the disk and closed; `digest`, when
    // given, gets fileDigest() of it.
    bool finish(const std::vector<Field>& fields, int recordLength, QString* error, QByteArray* digest = nullptr);
    std::size_t rows() const { return rows_; }

private:
    bool fail(QString* error);
    QString path_;
    int fd_ = -1;
    std::uint64_t at_ = 0;
    std::uint64_t started_ = 0; // where the bytes not yet handed to the disk start
    std::size_t rows_ = 0;
};

} // namespace tess
