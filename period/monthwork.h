#pragma once
// What posting and the team summary share: field look-ups that stop with a message, the
// working tables of the application folder.

#include "store/appdir.h"
#include "store/messages.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::period {

// Field positions looked up once; the first missing field is remembered as the message that
// stops the work ("文件 … 缺少字段 …").
struct Fields {
    const Table& table;
    QString missing;
    int operator()(const char* name);
    // A field rows are looked up by (a code): a date or logical one is a damaged table.
    int key(const char* name);
};

// Shows the message that stops the work; returns false for the caller to return.
bool stop(Messages& messages, const QString& text);

// A working table of the application folder (wzmxzku, hzku) for exclusive use: its file when
// there is one, else an empty table of the catalogue's structure.
std::optional<Table> workingTable(const AppDir& dir, QStringView name, QString* error);

} // namespace tess::period
