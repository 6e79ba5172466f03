// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plan query's filters over cljhku. Each returns the filter that leaving its box sets, or
// nullopt when the grid keeps its present filter.

#ifndef Q_MOC_RUN
#include "store/period.h"
#include "store/table.h"
#endif

#include <QString>

#include <optional>

namespace tess::plans {

using Filter = std::optional<RowPredicate>;

// The short code (jm) contains the typed text without blanks, letter case ignored; an empty
// box keeps no row. The same rule serves the plan number (jhbh) and the analysis' short code.
Filter containsFilter(const Table& t, const QString& field, const QString& typed);
// The code begins with the typed digits; an empty box leaves the filter as it was.
Filter codeFilter(const Table& t, const QString& typed);
// nf equals the year without blanks and yf the month's number without leading zero.
Filter timeFilter(const Table& t, const Period& p);
// dwbh equals the team number.
Filter teamFilter(const Table& t, int team);

// The period number of a year and a month as texts: a one-digit month gets a leading 0 and
// the two are joined; the number the joined text begins with ("2000" and "3" give 200003).
long long periodNumber(const QString& yearText, const QString& monthText);

} // namespace tess::plans
