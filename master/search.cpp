// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/search.h"
#include "store/utf8.h"

namespace tess::master {

// Turns what is typed in a search box into a filter on table rows. The mode lists at the end
// describe the boxes of each pick list with their rules; searchFilter() joins a rule with the
// typed text into a predicate, and the predicate calls rowMatches() for a row. beginsWith() makes
// the same kind of predicate for a list's first filter. An empty predicate means no filter, while
// no predicate at all means the present filter stays.
bool rowMatches(const Table& t, int row, const SearchRule& rule, const QString& key) {
    const int f = t.fieldIndex(rule.field);
    // A table without the field matches nothing.
    if (f < 0) return false;
    const Qt::CaseSensitivity cs = rule.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (rule.match) {
    case Match::BeginsWith:
        // An empty key would match every row here, so both callers deal with an empty key before
        // they build a predicate.
        return t.trimmed(row, f).startsWith(key, cs);
    case Match::Contains:
        // QString::contains() is true for an empty string, hence the guard.
        return !key.isEmpty() && t.text(row, f).contains(key, cs);
    case Match::NumberEquals: {
        // Compared as numbers, not as text: 2 finds neither 12 nor 20. Text that doesn't parse
        // matches nothing.
        const auto n = Decimal::parse(key.toStdString());
        return n && t.number(row, f) == *n;
    }
    }
    return false;
}

// Blanks alone count as empty, and then the rule decides: nullopt leaves the present filter, a
// predicate that is always false empties the list, and an empty predicate shows all rows.
std::optional<RowPredicate> searchFilter(const SearchRule& rule, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) {
        switch (rule.whenEmpty) {
        case WhenEmpty::KeepFilter:
            return std::nullopt;
        case WhenEmpty::ShowNone:
            return RowPredicate([](const Table&, int) { return false; });
        case WhenEmpty::ShowAll:
            return RowPredicate();
        }
    }
    // Rule and key are captured by value because the predicate outlives this call.
    return RowPredicate([rule, key](const Table& t, int row) { return rowMatches(t, row, rule, key); });
}

// The prefix is trimmed and case counts: "09 " becomes "09" and finds 0999001. An empty prefix
// gives the empty predicate, so all rows show.
RowPredicate beginsWith(const QString& field, const QString& prefix) {
    const QString key = prefix.trimmed();
    if (key.isEmpty()) return {};
    SearchRule rule{field, Match::BeginsWith, false, WhenEmpty::ShowAll};
    return [rule, key](const Table& t, int row) { return rowMatches(t, row, rule, key); };
}

// Slip screens' material list: short codes anywhere in JM, any case, and an empty box
// finds nothing; codes and names must begin the field.
const std::vector<SearchMode>& slipMaterialModes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. Typing "gb" in the first box finds a JM of "XGB1"; clearing that box empties the list,
    // while clearing one of the others leaves the rows as they are.
    static const std::vector<SearchMode> m = {
        {utf8("简   码"),
         utf8("输入材料简码"),
         utf8("jmBox"),
         {utf8("JM"), Match::Contains, true, WhenEmpty::ShowNone},
         10,
         false},
        {utf8("材料编号"),
         utf8("输入材料编号"),
         utf8("codeBox"),
         {utf8("材料编号"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         7,
         true},
        {utf8("材料名称"),
         utf8("输入材料名称"),
         utf8("nameBox"),
         {utf8("材料名称"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         36,
         false},
    };
    return m;
}

// Plan entry's material list: the short code must begin JM, and an empty box shows all.
const std::vector<SearchMode>& planMaterialModes() {
    // Here "ab" finds a JM of "ABC" but not "XAB", and clearing the box brings all rows back.
    static const std::vector<SearchMode> m = {
        {utf8("材料简码"),
         utf8("材料简码"),
         utf8("jmBox"),
         {utf8("JM"), Match::BeginsWith, true, WhenEmpty::ShowAll},
         10,
         false},
        {utf8("材料编号"),
         utf8("材料编码"),
         utf8("codeBox"),
         {utf8("材料编号"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         7,
         true},
        {utf8("材料名称"),
         utf8("材料名称"),
         utf8("nameBox"),
         {utf8("材料名称"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         36,
         false},
    };
    return m;
}

// Team list: the number must equal, the name may contain the text.
const std::vector<SearchMode>& teamModes() {
    // The number box takes digits only; 1 finds team 1 but not team 10.
    static const std::vector<SearchMode> m = {
        {utf8("队伍编号"),
         utf8("队伍编号"),
         utf8("numberBox"),
         {utf8("队伍编号"), Match::NumberEquals, false, WhenEmpty::KeepFilter},
         2,
         true},
        {utf8("队伍名称"),
         utf8("队伍名称"),
         utf8("nameBox"),
         {utf8("队伍名称"), Match::Contains, false, WhenEmpty::KeepFilter},
         0,
         false},
    };
    return m;
}

// Slip screens' supplier list: short code and name anywhere in the field.
const std::vector<SearchMode>& slipSupplierModes() {
    // Number is the one mode here that must begin its field; case is ignored for the short code
    // but counts for the name.
    static const std::vector<SearchMode> m = {
        {utf8("供应商简码"),
         utf8("供应商简码"),
         utf8("jmBox"),
         {utf8("hysjm"), Match::Contains, true, WhenEmpty::ShowNone},
         0,
         false},
        {utf8("供应商编号"),
         utf8("供应商编码"),
         utf8("numberBox"),
         {utf8("hysbh"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         3,
         true},
        {utf8("供应商名称"),
         utf8("供应商名称"),
         utf8("nameBox"),
         {utf8("hysmc"), Match::Contains, false, WhenEmpty::KeepFilter},
         40,
         false},
    };
    return m;
}

// Payment entry's supplier list: everything must begin the field; an empty short code shows all.
const std::vector<SearchMode>& paymentSupplierModes() {
    // "01" finds supplier number 012 but not 101. Unlike in the slip list, a name is found only
    // from its first character.
    static const std::vector<SearchMode> m = {
        {utf8("供应商简码"),
         utf8("供应商简码"),
         utf8("jmBox"),
         {utf8("hysjm"), Match::BeginsWith, true, WhenEmpty::ShowAll},
         10,
         false},
        {utf8("供应商编号"),
         utf8("供应商编码"),
         utf8("numberBox"),
         {utf8("hysbh"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         3,
         true},
        {utf8("供应商名称"),
         utf8("供应商名称"),
         utf8("nameBox"),
         {utf8("hysmc"), Match::BeginsWith, false, WhenEmpty::KeepFilter},
         40,
         false},
    };
    return m;
}

} // namespace tess::master
