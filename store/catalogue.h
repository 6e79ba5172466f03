// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one declaration of every table of the system: its folder, its fields in order, their
// widths and decimals (what each table holds: catalogue.md beside this file). `tessaline init`
// creates the missing ones from here, and every period file is made with the structure of the
// working table it copies.

#include "store/appdir.h"
#include "store/period.h"
#include "store/table.h"

#include <optional>
#include <vector>

namespace tess {
namespace commit {
class MultiSave;
}

enum class Folder { App, Data };

struct TableDef {
    QString name; // base name, without extension
    Folder folder;
    std::vector<FieldDef> fields;
    QString fileName() const { return name + QStringLiteral(".dbf"); }
};

enum class PeriodKind { Slip, Balance, Detail, Summary };

namespace catalogue {

// Every table of the application and data folders (not the period files), in a fixed order.
const std::vector<TableDef>& tables();
// One table by name (letter case ignored); nullptr when unknown.
const TableDef* find(QStringView name);
// The working table whose structure a period file has: wzku, yeku, wzmxzku, hzku.
const TableDef& structureOf(PeriodKind kind);
// The period file's name for a period (data folder).
QString periodFileName(PeriodKind kind, const Period& p);

// The table whose structure a file of this name has (a catalogue table, or a period file by its
// name: 2005WZ3.dbf is a slip file, of wzku's); nullptr for any other name. Letter case ignored.
const TableDef* defOfFile(QStringView fileName);
// The field a table's rows are found by: 材料编号 where the table has it, else hysbh, else its first.
const FieldDef& keyField(const TableDef& def);
// For a file of a catalogue table that lacks its key field, the message every reader of it gives
// ("文件 kmdmku.dbf 缺少字段“材料编号”", with the fields the catalogue does not know for it, as
// another program that renamed them leaves them); empty for a file it cannot refuse on that ground.
QString keyFault(QStringView fileName, const std::vector<Field>& fields);
// The same without the file's name in front ("缺少字段“材料编号”…").
QString keyFaultReason(QStringView fileName, const std::vector<Field>& fields);
// The fields of such a file that its table does not declare, and the declared ones it lacks, as a
// note for `check`; empty when every name is the catalogue's.
QString layoutNote(QStringView fileName, const std::vector<Field>& fields);

// The full path of a catalogue table in an application folder (found without regard to case).
QString pathOf(const AppDir& dir, const TableDef& def);
QString pathOf(const AppDir& dir, QStringView tableName);

// A catalogue table of the folder opened for reading; nullopt, and why in `error`, when it
// cannot be (a missing file too). Screens and commands read their tables through this.
std::optional<Table> read(const AppDir& dir, QStringView tableName, QString* error);
// An empty in-memory table of a catalogue table's fields: a scratch table, or a stand-in for
// one that cannot be read.
Table blank(QStringView tableName);

// A table of the folder for one piece of work: its file when there is one, else an empty table
// of its structure, which saveInFolder then writes as the file.
std::optional<Table> openOrEmpty(const AppDir& dir, QStringView tableName, OpenMode mode, QString* error);
bool saveInFolder(Table& table, const QString& path, QString* error);

// Number of team column pairs of the consumption report table wzbb.
constexpr int kReportTeams = 60;

// Creates the folders and every missing table; existing files are left untouched.
// Returns the names of the files created. The tables appear together, in one step: a run cut
// short leaves none of them, or a journal the next run finishes.
bool init(const AppDir& dir, QStringList* created, QString* error);
// The folders made, and an empty table for every missing one (but those at `except`) added
// to `save`; their names go to `created`.
bool stageMissing(const AppDir& dir, commit::MultiSave& save, const QStringList& except, QStringList* created,
                  QString* error);

} // namespace catalogue
} // namespace tess
