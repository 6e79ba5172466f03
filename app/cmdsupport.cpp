// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cmdsupport.h"

#include "app/commands.h"
#include "shell/consolemessages.h"
#include "store/catalogue.h"

#include <QFileInfo>

namespace tess::app {

QString badPeriodMessage() { return QStringLiteral("年份须为 2000 年以后的四位数，月份须为 1 到 12"); }

std::optional<Period> periodArgs(const QString& year, const QString& month) {
    auto p = Period::fromBoxes(year, month);
    if (!p) err(badPeriodMessage());
    return p;
}

Answer PrintedMessages::show(const QString& text, BoxKind kind, const QString&) {
    out(text);
    return shell::defaultAnswer(kind);
}

std::optional<Table> openOrCreate(const AppDir& dir, QStringView name, OpenMode mode, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (!QFileInfo::exists(path) && !Table::create(path, catalogue::find(name)->fields, error)) return std::nullopt;
    return Table::open(path, mode, error);
}

} // namespace tess::app
