// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fields a reader of a table needs. A table read from a user's folder may lack one (an
// old or damaged file); reading a missing field gives blanks and zeros, so a reader that
// goes on anyway shows, totals or writes back wrong figures. Every reader checks first.

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace tess {

class Table;

// "文件 NAME 缺少字段“FIELD”" for the first of `names` the table lacks (letter case
// ignored); empty when it has them all.
QString missingField(const Table& table, std::initializer_list<QStringView> names);
// The message for one missing field of a table.
QString missingFieldText(const Table& table, QStringView name);

} // namespace tess
