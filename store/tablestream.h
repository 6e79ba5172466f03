// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table file read record by record, in pieces, without holding it whole: for output that goes
// through a table once, front to back (dump), so the work starts at once and memory stays small.
//
// Only a file whose header is plainly sound is taken; any other (missing, unreadable, damaged,
// truncated, or of a kind this quick reading does not know) is left to Table::open, which gives
// the reason. So every message about a bad file comes from one place.

#include "store/files.h"
#include "store/table.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tess {

class TableStream {
public:
    // nullopt when the file is not one to stream (see above): open it with Table::open instead.
    static std::optional<TableStream> open(const QString& path);
    ~TableStream();
    TableStream(TableStream&& o) noexcept;
    TableStream& operator=(TableStream&&) = delete;
    TableStream(const TableStream&) = delete;

    const QString& path() const { return path_; }
    const std::vector<Field>& fields() const { return fields_; }
    int recordLength() const { return recordLength_; }
    std::size_t rowCount() const { return rows_; }

    // Reads records [first, first + count) into `into` (count × recordLength bytes); may be
    // called from several threads at once. False when the file could not be read (it shrank,
    // a device failed).
    bool read(std::size_t first, std::size_t count, char* into) const;

    // read(), with every figure and date checked as Table::open checks them: false with the
    // message Table::open gives for the file (the first fault of these records).
    bool readChecked(std::size_t first, std::size_t count, char* into, QString* error) const;

    // Records [first, first + count) are done with: the system may drop their pages now, not all
    // at once when a file replaced meanwhile is let go.
    void release(std::size_t first, std::size_t count) const;

private:
    TableStream() = default;
    QString path_;
    int fd_ = -1;
    std::vector<Field> fields_;
    int headerLength_ = 0;
    int recordLength_ = 1;
    std::size_t rows_ = 0;
};

// A table file written a batch of rows at a time beside its target, without holding it whole:
// for rows that come from outside (an import) in numbers memory should not hold. The file
// replaces its target only at commit(); one never committed is removed.
//
//     TableFileWriter w;
//     w.begin(shape, path, &e);      // the fields of `shape`
//     w.append(batch, &e);           // as often as batches come
//     w.finish(&e) && w.commit(&e);
class TableFileWriter {
public:
    bool begin(const Table& shape, const QString& path, QString* error);
    // Every row of `rows` (the same fields as the shape), as stored: delete marks and all.
    bool append(const Table& rows, QString* error);
    // The rows appended so far.
    std::size_t rowCount() const { return rows_; }
    // The header's count and the end mark written, and the file flushed.
    bool finish(QString* error);
    bool commit(QString* error) { return file_.commit(error); }

private:
    TempFile file_;
    std::string header_;
    int recordLength_ = 0;
    std::size_t rows_ = 0;
};

} // namespace tess
