// SPDX-License-Identifier: GPL-3.0-or-later
#include "master/search.h"

namespace tess::master {

bool rowMatches(const Table& t, int row, const SearchRule& rule, const QString& key) {
    const int f = t.fieldIndex(rule.field);
    if (f < 0) return false;
    const Qt::CaseSensitivity cs = rule.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (rule.match) {
    case Match::BeginsWith: return t.trimmed(row, f).startsWith(key, cs);
    case Match::Contains: return !key.isEmpty() && t.text(row, f).contains(key, cs);
    case Match::NumberEquals: {
        const auto n = Decimal::parse(key.toStdString());
        return n && t.number(row, f) == *n;
    }
    }
    return false;
}

std::optional<RowPredicate> searchFilter(const SearchRule& rule, const QString& typed) {
    const QString key = typed.trimmed();
    if (key.isEmpty()) {
        switch (rule.whenEmpty) {
        case WhenEmpty::KeepFilter: return std::nullopt;
        case WhenEmpty::ShowNone: return RowPredicate([](const Table&, int) { return false; });
        case WhenEmpty::ShowAll: return RowPredicate();
        }
    }
    return RowPredicate([rule, key](const Table& t, int row) { return rowMatches(t, row, rule, key); });
}

RowPredicate beginsWith(const QString& field, const QString& prefix) {
    const QString key = prefix.trimmed();
    if (key.isEmpty()) return {};
    SearchRule rule{field, Match::BeginsWith, false, WhenEmpty::ShowAll};
    return [rule, key](const Table& t, int row) { return rowMatches(t, row, rule, key); };
}

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }
}

// Slip screens' material list: short codes anywhere in JM, any case, and an empty box
// finds nothing; codes and names must begin the field.
const std::vector<SearchMode>& slipMaterialModes() {
    static const std::vector<SearchMode> m = {
        {s("简   码"), s("输入材料简码"), s("jmBox"), {s("JM"), Match::Contains, true, WhenEmpty::ShowNone}, 10, false},
        {s("材料编号"), s("输入材料编号"), s("codeBox"), {s("材料编号"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 7, true},
        {s("材料名称"), s("输入材料名称"), s("nameBox"), {s("材料名称"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 36, false},
    };
    return m;
}

// Plan entry's material list: the short code must begin JM, and an empty box shows all.
const std::vector<SearchMode>& planMaterialModes() {
    static const std::vector<SearchMode> m = {
        {s("材料简码"), s("材料简码"), s("jmBox"), {s("JM"), Match::BeginsWith, true, WhenEmpty::ShowAll}, 10, false},
        {s("材料编号"), s("材料编码"), s("codeBox"), {s("材料编号"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 7, true},
        {s("材料名称"), s("材料名称"), s("nameBox"), {s("材料名称"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 36, false},
    };
    return m;
}

// Team list: the number must equal, the name may contain the text.
const std::vector<SearchMode>& teamModes() {
    static const std::vector<SearchMode> m = {
        {s("队伍编号"), s("队伍编号"), s("numberBox"), {s("队伍编号"), Match::NumberEquals, false, WhenEmpty::KeepFilter}, 2, true},
        {s("队伍名称"), s("队伍名称"), s("nameBox"), {s("队伍名称"), Match::Contains, false, WhenEmpty::KeepFilter}, 0, false},
    };
    return m;
}

// Slip screens' supplier list: short code and name anywhere in the field.
const std::vector<SearchMode>& slipSupplierModes() {
    static const std::vector<SearchMode> m = {
        {s("供应商简码"), s("供应商简码"), s("jmBox"), {s("hysjm"), Match::Contains, true, WhenEmpty::ShowNone}, 0, false},
        {s("供应商编号"), s("供应商编码"), s("numberBox"), {s("hysbh"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 3, true},
        {s("供应商名称"), s("供应商名称"), s("nameBox"), {s("hysmc"), Match::Contains, false, WhenEmpty::KeepFilter}, 40, false},
    };
    return m;
}

// Payment entry's supplier list: everything must begin the field; an empty short code shows all.
const std::vector<SearchMode>& paymentSupplierModes() {
    static const std::vector<SearchMode> m = {
        {s("供应商简码"), s("供应商简码"), s("jmBox"), {s("hysjm"), Match::BeginsWith, true, WhenEmpty::ShowAll}, 10, false},
        {s("供应商编号"), s("供应商编码"), s("numberBox"), {s("hysbh"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 3, true},
        {s("供应商名称"), s("供应商名称"), s("nameBox"), {s("hysmc"), Match::BeginsWith, false, WhenEmpty::KeepFilter}, 40, false},
    };
    return m;
}

} // namespace tess::master
