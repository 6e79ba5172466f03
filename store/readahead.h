// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table file read in the background while other work goes on. Its outcome is taken where it
// would have been read, so messages come in the same order as one read after another.

#include "store/table.h"

#include <QString>

#include <future>
#include <optional>

namespace tess {

class ReadAhead {
public:
    // No path: nothing is read, and started() is false. `inPlace`: a table only read is read in
    // place (Table::openInPlace), its rows the file's pages, not fresh memory of the program's.
    enum How { Copied, InPlace };
    explicit ReadAhead(const QString& path, How how = Copied) {
        if (path.isEmpty()) return;
        loading_ = std::async(std::launch::async, [path, how] {
            Loaded l;
            l.table =
                how == InPlace ? Table::openInPlace(path, &l.error) : Table::open(path, OpenMode::ReadOnly, &l.error);
            return l;
        });
    }
    bool started() const { return loading_.valid(); }
    // Waits for the table; nullopt with the reader's message when it could not be read.
    std::optional<Table> take(QString* error) {
        Loaded l = loading_.get();
        if (!l.table && error) *error = l.error;
        return std::move(l.table);
    }

private:
    struct Loaded {
        std::optional<Table> table;
        QString error;
    };
    std::future<Loaded> loading_;
};

} // namespace tess
