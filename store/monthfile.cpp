// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/monthfile.h"

#include "store/files.h"

namespace tess {

// Finds and loads month tables and puts the reason for any failure in a message box. Opening goes
// from the year text through findFile to an in-place read, while loading and replacing work on
// whole sets of rows.
std::optional<Table> openMonthFile(const AppDir& dir, const QString& yearText, const QString& name,
                                   const QString& missingText, Messages& messages, bool* missing) {
    *missing = false;
    // A blank year skips the search and leaves the path empty, so it ends in the same box as a
    // file that was not found.
    const QString path = yearText.trimmed().isEmpty() ? QString() : findFile(dir.data(), name);
    if (path.isEmpty()) {
        messages.show(missingText, BoxKind::Ok);
        *missing = true;
        return std::nullopt;
    }
    QString error;
    // Read, not changed: in place.
    auto t = Table::openInPlace(path, &error);
    if (!t) messages.show(error, BoxKind::Ok);
    return t;
}

QString missingMonthBookMessage(const QString& yearText, const QString& monthText, const QString& book) {
    auto bare = [](QString s) { return s.remove(QLatin1Char(' ')); };
    return bare(yearText) + QStringLiteral("年") + bare(monthText) + QStringLiteral("月") + book +
           QStringLiteral("不存在！！！");
}

bool loadRowsInto(const QString& path, Table& into, Messages& messages) {
    QString error;
    auto file = Table::open(path, OpenMode::ReadOnly, &error);
    Table rows = into.emptyCopy();
    // The rows gather in an empty copy, so a failed open or append returns before `into` is
    // touched.
    if (!file || !rows.appendFrom(*file, &error)) {
        messages.show(error, BoxKind::PlainOk);
        return false;
    }
    into = std::move(rows);
    return true;
}

// The append runs only after zap succeeds, so `error` comes from the first step that failed.
bool replaceRows(Table& t, const Table& fresh, QString* error) { return t.zap(error) && t.appendFrom(fresh, error); }

} // namespace tess
