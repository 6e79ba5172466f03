// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the subcommands share: YEAR MONTH arguments, messages printed as lines, the catalogue
// tables they open.

#include "shell/consolemessages.h"
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QString>

#include <optional>

namespace tess::app {

// The exit code of a command whose arguments it cannot take.
inline constexpr int kBadArguments = 2;

// "年份须为 2000 年以后的四位数，月份须为 1 到 12"
QString badPeriodMessage();

// YEAR MONTH as the screens' boxes take them; nullopt after printing badPeriodMessage().
std::optional<Period> periodArgs(const QString& year, const QString& month);

// The message sink of every subcommand: each message a line on standard output, each question
// answered as `questions` says (its default button unless the command deletes), status lines
// where `statusLines` says.
class PrintedMessages : public Messages {
public:
    enum class StatusLines { Dropped, ToOutput, ToErrors };
    explicit PrintedMessages(shell::Questions questions = shell::Questions::Default,
                             StatusLines statusLines = StatusLines::Dropped)
        : questions_(questions), statusLines_(statusLines) {}
    // For a command that deletes: refused unless --yes was given.
    static shell::Questions consent(bool yes) { return yes ? shell::Questions::Agreed : shell::Questions::Refused; }
    Answer show(const QString& text, BoxKind kind, const QString& title) override;
    void status(const QString& text) override;

private:
    shell::Questions questions_;
    StatusLines statusLines_;
};

// A catalogue table of the folder for reading; nullopt after printing why on standard error.
std::optional<Table> readTable(const AppDir& dir, QStringView tableName);

// A catalogue table of the folder; an empty one is created first when there is no file.
std::optional<Table> openOrCreate(const AppDir& dir, QStringView name, OpenMode mode, QString* error);
// The same for sole use, for a table whose rows are all replaced: they are never read.
std::optional<Table> openToRefill(const AppDir& dir, QStringView name, QString* error);

} // namespace tess::app
