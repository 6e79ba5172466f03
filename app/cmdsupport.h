// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the subcommands share: YEAR MONTH arguments, messages printed as lines, the catalogue
// tables they open.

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

// Prints each message as a line on standard output; questions get their default button.
class PrintedMessages : public Messages {
public:
    Answer show(const QString& text, BoxKind kind, const QString& title) override;
};

// A catalogue table of the folder; an empty one is created first when there is no file.
std::optional<Table> openOrCreate(const AppDir& dir, QStringView name, OpenMode mode, QString* error);

} // namespace tess::app
