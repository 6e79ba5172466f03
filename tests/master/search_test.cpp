// SPDX-License-Identifier: GPL-3.0-or-later
// The search rules of every pick list, member by member, without widgets.

#include "fixture.h"

#include "master/search.h"

using namespace tess;
using namespace tess::master;
using tess::testing::column;

namespace {

// The rows a filter keeps, by key field; "keep" when the list would stay as it was.
QStringList kept(const Table& t, const char* keyField, const std::optional<RowPredicate>& f) {
    // A missing filter gives the one word "keep", while a filter that lets no row through gives an
    // empty list, so a case can tell an untouched list from an emptied one.
    if (!f) return {QStringLiteral("keep")};
    std::vector<int> rows;
    // Rows are gathered in table order, so expected keys follow the rows and not the sorted keys.
    // A filter that is there but holds no predicate lets each row through.
    for (int r = 0; r < t.rowCount(); ++r)
        if (!*f || (*f)(t, r)) rows.push_back(r);
    return column(t, keyField, rows);
}

// One search as a user would type it. The modes come through a function pointer, so a mode list is
// fetched only when its case runs.
struct Case {
    const char* what;
    const std::vector<SearchMode>& (*modes)();
    int mode;
    const char* typed;
    QStringList expected;
};

// Builds the filter from the mode's rule and the typed text alone; no widget or selection takes
// part. A mismatch is reported under the case's own words and the loop goes on to the next case.
void run(const Table& t, const char* keyField, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The index is not checked, so a case's mode must lie inside the list that its function
        // returns.
        const SearchRule& rule = c.modes()[std::size_t(c.mode)].rule;
        EXPECT_EQ(kept(t, keyField, searchFilter(rule, QString::fromUtf8(c.typed))), c.expected) << c.what;
    }
}

// Positions in the material and supplier mode lists, not free labels: reordering the modes there
// would make these cases test the wrong rule. The team list is indexed by plain 0 and 1.
enum { kJm, kCode, kName };
// Must stay equal to what kept() returns for a missing filter.
const QStringList keep{QStringLiteral("keep")};

// The same "gj" finds 0201001 and 0201002 on a slip but only 0201001 in a plan. With an empty
// short code the slip list goes blank, while the plan expects all six codes instead of "keep":
// there a filter exists and passes each row.
TEST(SearchRules, MaterialListsDifferInShortCodeMatchingAndEmptyBoxes) {
    const Table t = tess::testing::materials();
    run(t, "材料编号",
        {
            {"slip: short code anywhere, any case", slipMaterialModes, kJm, "gj", {"0201001", "0201002"}},
            {"slip: short code, upper case typed", slipMaterialModes, kJm, "GB", {"1101001"}},
            {"slip: an empty short code finds nothing", slipMaterialModes, kJm, "", {}},
            {"slip: blanks count as empty", slipMaterialModes, kJm, "  ", {}},
            {"slip: code begins with, never contains",
             slipMaterialModes,
             kCode,
             "01",
             {"0101001", "0101002", "0102001"}},
            {"slip: longer code prefix", slipMaterialModes, kCode, "0201", {"0201001", "0201002"}},
            {"slip: empty code keeps the list", slipMaterialModes, kCode, "", keep},
            {"slip: name begins with", slipMaterialModes, kName, "钢", {"0201001", "1101001"}},
            {"slip: empty name keeps the list", slipMaterialModes, kName, "", keep},
            {"slip: no such name", slipMaterialModes, kName, "铜", {}},
            {"plan: short code must begin", planMaterialModes, kJm, "gj", {"0201001"}},
            {"plan: short code, case ignored", planMaterialModes, kJm, "lw", {"0101002"}},
            {"plan: an empty short code shows all",
             planMaterialModes,
             kJm,
             "",
             {"0101001", "0101002", "0102001", "0201001", "0201002", "1101001"}},
            {"plan: code begins with", planMaterialModes, kCode, "0102", {"0102001"}},
            {"plan: empty code keeps the list", planMaterialModes, kCode, "", keep},
            {"plan: name begins with", planMaterialModes, kName, "镀锌", {"0201002"}},
            {"plan: a name further on is not found", planMaterialModes, kName, "钢管", {}},
        });
}

// Numbers compare by value, not by text: "07" finds team 7, and "7" does not find 17. Names match
// on any part, so "队" gives 7, 17, 3 in row order.
TEST(SearchRules, TeamsByEqualNumberOrNamePart) {
    const Table t = tess::testing::teams();
    run(t, "队伍编号",
        {
            {"number equals, 7 is not 17", teamModes, 0, "7", {"7"}},
            {"a leading zero is the same number", teamModes, 0, "07", {"7"}},
            {"no such number", teamModes, 0, "5", {}},
            {"empty number keeps the list", teamModes, 0, "", keep},
            {"name contains", teamModes, 1, "队", {"7", "17", "3"}},
            {"name part in the middle", teamModes, 1, "三", {"3"}},
            {"empty name keeps the list", teamModes, 1, "", keep},
        });
}

// "gc" finds 012 and 015 on a slip but only 015 for a payment, and "钢材" splits the two lists the
// same way. A number must begin with the typed text in both: "12" gives 120 and leaves out 012.
TEST(SearchRules, SupplierListsOfSlipsAndPaymentsDiffer) {
    const Table t = tess::testing::suppliers();
    run(t, "hysbh",
        {
            {"slip: short code anywhere, any case", slipSupplierModes, kJm, "gc", {"012", "015"}},
            {"slip: an empty short code finds nothing", slipSupplierModes, kJm, "", {}},
            {"slip: number begins with", slipSupplierModes, kCode, "12", {"120"}},
            {"slip: number prefix 01", slipSupplierModes, kCode, "01", {"012", "015"}},
            {"slip: empty number keeps the list", slipSupplierModes, kCode, "", keep},
            {"slip: name part anywhere", slipSupplierModes, kName, "钢材", {"012", "015"}},
            {"slip: empty name keeps the list", slipSupplierModes, kName, "", keep},
            {"payment: short code must begin", paymentSupplierModes, kJm, "gc", {"015"}},
            {"payment: an empty short code shows all", paymentSupplierModes, kJm, "", {"012", "120", "015"}},
            {"payment: number begins with", paymentSupplierModes, kCode, "01", {"012", "015"}},
            {"payment: name must begin", paymentSupplierModes, kName, "钢材", {"015"}},
            {"payment: empty name keeps the list", paymentSupplierModes, kName, "", keep},
        });
}

// beginsWith() returns a predicate and not an optional filter, so an empty prefix has to pass all
// rows itself; it cannot answer "keep".
TEST(SearchRules, OpeningPrefixTrimmedAndEmptyMeansAll) {
    const Table t = tess::testing::materials();
    auto shown = [&](const char* prefix) {
        const RowPredicate p = beginsWith(QStringLiteral("材料编号"), QString::fromUtf8(prefix));
        // Wrapped only so that kept() accepts it. The optional is always filled here, so the
        // result is real row keys.
        return kept(t, "材料编号", std::optional<RowPredicate>(p));
    };
    EXPECT_EQ(shown("01"), (QStringList{"0101001", "0101002", "0102001"}));
    // Blanks on both sides of the prefix are dropped before comparing; otherwise no code would
    // match " 0201 ".
    EXPECT_EQ(shown(" 0201 "), (QStringList{"0201001", "0201002"}));
    // Six is the whole material table, the same six codes that the plan's empty short code lists
    // above.
    EXPECT_EQ(shown("").size(), 6);
    EXPECT_EQ(shown("9"), QStringList{});
}

// Here the blank is in the stored field and not in the typed text: " 12" must still be found by
// "12", and the key is read back without its blank.
TEST(SearchRules, FieldLeadingBlanksDoNotHideABeginning) {
    Table t = tess::testing::blank("hysbmku");
    tess::testing::fill(t, {{" 12", "北京", "BJ"}});
    EXPECT_EQ(kept(t, "hysbh", searchFilter(slipSupplierModes()[kCode].rule, QStringLiteral("12"))), QStringList{"12"});
}

} // namespace
