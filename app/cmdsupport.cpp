// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdsupport.h"

#include "app/commands.h"
#include "store/catalogue.h"

#include <QFileInfo>

namespace tess::app {

// Helpers the subcommands share for periods, messages and tables. Failures take two routes:
// periodArgs and readTable print the reason themselves, while openOrCreate and openToRefill hand
// it back through `error` for the caller to print. PrintedMessages stands in for the screens, so a
// question gets its answer at once from the mode chosen at construction.
QString badPeriodMessage() { return QStringLiteral("年份须为 2000 年以后的四位数，月份须为 1 到 12"); }

std::optional<Period> periodArgs(const QString& year, const QString& month) {
    auto p = Period::fromBoxes(year, month);
    if (!p) err(badPeriodMessage());
    return p;
}

Answer PrintedMessages::show(const QString& text, BoxKind kind, const QString&) {
    out(text);
    return shell::unattendedAnswer(kind, questions_);
}

void PrintedMessages::status(const QString& text) {
    switch (statusLines_) {
    case StatusLines::Dropped:
        break;
    case StatusLines::ToOutput:
        out(text);
        break;
    case StatusLines::ToErrors:
        err(text);
        break;
    }
}

std::optional<Table> readTable(const AppDir& dir, QStringView tableName) {
    QString error;
    auto t = catalogue::read(dir, tableName, &error);
    if (!t) err(error);
    return t;
}

std::optional<Table> openOrCreate(const AppDir& dir, QStringView name, OpenMode mode, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    // Table::create runs only when the file is absent, so existing rows are kept. The name must be
    // in the catalogue, because find's result is used unchecked.
    if (!QFileInfo::exists(path) && !Table::create(path, catalogue::find(name)->fields, error)) return std::nullopt;
    return Table::open(path, mode, error);
}

std::optional<Table> openToRefill(const AppDir& dir, QStringView name, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (!QFileInfo::exists(path) && !Table::create(path, catalogue::find(name)->fields, error)) return std::nullopt;
    return Table::openEmptied(path, error);
}

} // namespace tess::app
