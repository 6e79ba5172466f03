// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search rules of the master-data pick lists, as plain predicates over a table row.
//
// The lists differ member by member in small ways that clerks rely on: whether a typed
// text must begin a field or may stand anywhere in it, whether letter case counts, and
// what an empty box does (keeps the list as it was, empties it, or shows everything).
// Each member's modes are declared once here, so the windows and the tests read the
// same rules.

#include "store/table.h"

#include <QString>

#include <optional>
#include <vector>

namespace tess::master {

enum class Match {
    BeginsWith,   // the field, without surrounding blanks, begins with the typed text
    Contains,     // the typed text stands anywhere in the field
    NumberEquals, // a numeric field equals the typed number
};

enum class WhenEmpty {
    KeepFilter, // an empty box leaves the list as it was
    ShowNone,   // an empty box is contained in nothing: the list is empty
    ShowAll,    // an empty box begins every field: the whole table
};

struct SearchRule {
    QString field;
    Match match = Match::BeginsWith;
    bool ignoreCase = false;
    WhenEmpty whenEmpty = WhenEmpty::KeepFilter;
};

// Whether row `row` of `t` meets the rule for `key` (the typed text without surrounding
// blanks). A missing field meets nothing.
bool rowMatches(const Table& t, int row, const SearchRule& rule, const QString& key);

// The filter that leaving a search box sets; nullopt when the list stays as it was.
// An empty predicate means every row.
std::optional<RowPredicate> searchFilter(const SearchRule& rule, const QString& typed);

// Codes (or numbers) that begin with a handed-over prefix, trimmed; an empty prefix
// keeps every row (the filter the lists open with).
RowPredicate beginsWith(const QString& field, const QString& prefix);

// One search mode of a pick list: its drop-down entry, the label shown once chosen,
// its box and the rule applied when the box is left.
struct SearchMode {
    QString entry;
    QString prompt;
    QString boxName;
    SearchRule rule;
    int maxLength = 0;
    bool digitsOnly = false;
};

// The members' modes, in drop-down order.
const std::vector<SearchMode>& slipMaterialModes();
const std::vector<SearchMode>& planMaterialModes();
const std::vector<SearchMode>& teamModes();
const std::vector<SearchMode>& slipSupplierModes();
const std::vector<SearchMode>& paymentSupplierModes();

} // namespace tess::master
