// SPDX-License-Identifier: GPL-3.0-or-later
// The materials store, team usage and code list queries: their rules, and their workbooks
// written by `tessaline export` and read back.

#include "queries/codelists.h"
#include "queries/storequery.h"
#include "queries/teamusage.h"
#include "readback.h"
#include "store/catalogue.h"
#include "support/printers.h"
#include "support/process.h"
#include "support/folder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tess;
using namespace tess::queries;

namespace {

// Lists the stored row numbers a filter keeps. The marker {-1}, which no row can have, stands for
// a filter that was not set, so a test can tell "nothing to apply" from "applied and kept
// nothing", which is {}.
std::vector<int> kept(const Table& t, const std::optional<RowPredicate>& f) {
    if (!f) return {-1}; // no filter set
    std::vector<int> out;
    for (int r = 0; r < t.rowCount(); ++r)
        if ((*f)(t, r)) out.push_back(r);
    return out;
}
// Matches the marker that kept() returns for an unset filter.
const std::vector<int> kNoFilter{-1};

// Each test gets its own data folder, filled by SetUp and deleted with tmp. The expected row
// numbers in the tests are positions in the lists written there, counted from 0, so inserting or
// moving a record changes them.
class Lists : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::makeAppFolder(tmp.path());
        // Stored against code order (0201001, 0101002, 0101001), so that a sorted list differs
        // from the stored one: materialOrder has to give {2, 1, 0}.
        test::writeTable(
            dir, u"kmdmku",
            {{{"材料编号", "0201001"}, {"材料名称", "水泥"}, {"规格", "P.O42.5"}, {"单位", "吨"}, {"JM", "SN"}},
             {{"材料编号", "0101002"}, {"材料名称", "螺纹钢"}, {"单位", "吨"}, {"JM", "LWG"}},
             {{"材料编号", "0101001"}, {"材料名称", "圆钢"}, {"规格", "Φ12"}, {"单位", "吨"}, {"JM", "YG"}}});
        // Team numbers 10, 2, 3 tell ordering by value (2, 3, 10) from ordering as text, which
        // would put 10 first.
        test::writeTable(dir, u"sgdwku",
                         {{{"队伍编号", "10"}, {"队伍名称", "第十施工队"}, {"法人代表", "王五"}},
                          {{"队伍编号", "2"}, {"队伍名称", "第二施工队"}},
                          {{"队伍编号", "3"}, {"队伍名称", "机械化三队"}}});
        // One short code is in capitals and one in small letters, and the second name is the start
        // of the first, for the case-blind and prefix searches.
        test::writeTable(dir, u"hysbmku",
                         {{{"hysbh", "012"}, {"hysmc", "东方建材"}, {"hysjm", "DFJC"}},
                          {{"hysbh", "101"}, {"hysmc", "东方"}, {"hysjm", "df"}}});
        // The second line has quantity 0 but an amount, and a JM of its own, AB, where kmdmku has
        // SN for the same material. It carries no material name, so the name an export shows for
        // it has to come from elsewhere.
        test::writeFile(dir, u"wzku", "2025WZ3.dbf",
                        {{{"日期", "2025-03-02"},
                          {"料单编号", "000001"},
                          {"材料编号", "0101001"},
                          {"收支", "收"},
                          {"数量", "10"},
                          {"金额", "42.00"},
                          {"JM", "YG"},
                          {"队伍编号", "3"}},
                         {{"日期", "2025-03-05"},
                          {"料单编号", "000002"},
                          {"材料编号", "0201001"},
                          {"收支", "支"},
                          {"数量", "0"},
                          {"金额", "5.00"},
                          {"JM", "AB"}}});
        // Team 2 appears under two materials and material 0101001 under three teams, so that both
        // sort keys matter. Row 2 has quantity 0 with an amount, for the blank cell check in the
        // export test.
        test::writeFile(
            dir, u"hzku", "2025hz3.dbf",
            {{{"材料编号", "0201001"}, {"队伍编号", "2"}, {"收支", "支"}, {"本月数量", "4"}},
             {{"材料编号", "0101001"}, {"队伍编号", "10"}, {"收支", "支"}, {"本月数量", "1"}},
             {{"材料编号", "0101001"}, {"队伍编号", "3"}, {"收支", "收"}, {"本月数量", "0"}, {"本月金额", "7.50"}},
             {{"材料编号", "0101001"}, {"队伍编号", "2"}, {"收支", "支"}, {"本月数量", "2"}},
             {{"材料编号", "0102001"}, {"队伍编号", "3"}, {"收支", "支"}, {"本月数量", "6"}}});
    }
    // A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value. The test then goes on with an empty table.
    Table open(const QString& path) {
        QString e;
        auto t = Table::open(path, OpenMode::ReadOnly, &e);
        EXPECT_TRUE(t) << e.toStdString();
        return t ? std::move(*t) : Table();
    }

    QTemporaryDir tmp;
    AppDir dir;
};

TEST_F(Lists, StoreQueryLoadsTheMonthAndComparesShortCodesAsTyped) {
    Table wzku(catalogue::find(u"wzku")->fields);
    RecordingMessages m;
    // Period::typed drops the spaces but the message keeps the month as typed, 04. The export test
    // passes 4 for the same missing month and expects 4 in the text.
    EXPECT_FALSE(loadStoreMonth(dir, Period::typed(" 2025 ", "04"), wzku, m));
    EXPECT_EQ(m.texts(), QStringList{"2025年04月物资库不存在!!!"});
    EXPECT_EQ(m.entries[0].kind, BoxKind::PlainOk);
    ASSERT_TRUE(loadStoreMonth(dir, Period{2025, 3}, wzku, m));
    ASSERT_EQ(wzku.rowCount(), 2);
    EXPECT_EQ(wzku.trimmed(1, u"料单编号"), "000002") << "stored order";
    EXPECT_EQ(storeTitle(Period::typed(" 2025", "03 ")), "2025 年03月物资库查询");

    // The stored code is AB: small letters do not find it, while spaces around the typed code are
    // ignored. This differs from codes::shortCode below, where "g" finds LWG and YG.
    EXPECT_EQ(kept(wzku, store::shortCode(wzku, "ab")), std::vector<int>{});
    EXPECT_EQ(kept(wzku, store::shortCode(wzku, " AB ")), std::vector<int>{1});
    EXPECT_EQ(kept(wzku, store::shortCode(wzku, "")), std::vector<int>{});
    EXPECT_EQ(kept(wzku, ledger::code(wzku, "0101")), std::vector<int>{0});
}

TEST_F(Lists, TeamUsageOrdersByCodeAndTeamAndFiltersBoth) {
    Table hzku(catalogue::find(u"hzku")->fields);
    RecordingMessages m;
    // A month that cannot exist and a month without a file get the same notice here. The export
    // command treats them differently: exit code 2 for month 13, 1 for month 4.
    EXPECT_FALSE(loadTeamUsageMonth(dir, Period::typed("2025", "13"), hzku, m));
    EXPECT_FALSE(loadTeamUsageMonth(dir, Period{2025, 4}, hzku, m));
    EXPECT_EQ(m.texts(), (QStringList{"本月没有进行汇总!", "本月没有进行汇总!"}));
    EXPECT_EQ(m.entries[0].kind, BoxKind::Notice);
    ASSERT_TRUE(loadTeamUsageMonth(dir, Period::typed("2025", "03"), hzku, m));
    // Rows 3, 2 and 1 are material 0101001 for teams 2, 3 and 10, row 4 is 0102001 and row 0 is
    // 0201001.
    const std::vector<int> order = teamUsageOrder(hzku);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 4, 0})) << "code, then team 2 before 3 before 10";

    // Blank boxes still give a filter, one that keeps all five rows, not an unset one. Team 0
    // counts as no team, and 03 is compared by value with 3. With both boxes filled a row must
    // pass both: team 3 with code 01 keeps rows 2 and 4.
    const struct {
        const char* team;
        const char* code;
        std::vector<int> rows;
    } cases[] = {{"", "", {0, 1, 2, 3, 4}}, {"0", " ", {0, 1, 2, 3, 4}}, {"3", "01", {2, 4}},
                 {"03", "0101", {2}},       {"", "0101", {1, 2, 3}},     {"7", "", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(kept(hzku, teamUsageFilter(hzku, c.team, c.code)), c.rows) << c.team << "/" << c.code;

    const Table teams = open(catalogue::pathOf(dir, u"sgdwku"));
    EXPECT_EQ(teamName(teams, "03"), "机械化三队");
    EXPECT_EQ(teamName(teams, "7"), "");
    EXPECT_EQ(teamUsageTitle(Period{2025, 3}), "2025 年 3 月队伍领料情况一览表");
    // Team 7 is not in sgdwku, so the title has no name between month and text. The filtered title
    // also has no space after the month number, unlike the plain one.
    EXPECT_EQ(teamUsageFilteredTitle(Period{2025, 3}, teamName(teams, "7")), "2025 年 3月领料情况一览表");
    EXPECT_EQ(teamUsageFilteredTitle(Period{2025, 3}, teamName(teams, "2")), "2025 年 3月第二施工队领料情况一览表");
}

TEST_F(Lists, CodeListSearches) {
    const Table materials = open(catalogue::pathOf(dir, u"kmdmku"));
    const Table teams = open(catalogue::pathOf(dir, u"sgdwku"));
    const Table suppliers = open(catalogue::pathOf(dir, u"hysbmku"));
    EXPECT_EQ(codes::materialOrder(materials), (std::vector<int>{2, 1, 0}));
    // The table is held by reference, so the three tables above must outlive the cases. A blank
    // prefix or team name leaves the filter unset, while an empty short code sets one that keeps
    // nothing. Prefix 01 finds supplier 012 but not 101, which only contains it.
    const struct {
        const char* what;
        const Table& t;
        codes::Filter filter;
        std::vector<int> rows;
    } cases[] = {
        {"code prefix", materials, codes::prefix(materials, "材料编号", " 0101"), {1, 2}},
        {"empty code box sets nothing", materials, codes::prefix(materials, "材料编号", " "), kNoFilter},
        {"name prefix", materials, codes::prefix(materials, "材料名称", "螺纹"), {1}},
        {"lower case finds upper, and any part", materials, codes::shortCode(materials, "jm", "g"), {1, 2}},
        {"empty short code keeps none", materials, codes::shortCode(materials, "jm", ""), {}},
        {"team number by value", teams, codes::teamNumber(teams, "02"), {1}},
        {"a number no team has", teams, codes::teamNumber(teams, "44"), {}},
        {"team name contains", teams, codes::teamName(teams, "施工"), {0, 1}},
        {"empty team name sets nothing", teams, codes::teamName(teams, ""), kNoFilter},
        {"supplier short code", suppliers, codes::shortCode(suppliers, "hysjm", "DF"), {0, 1}},
        {"supplier number prefix", suppliers, codes::prefix(suppliers, "hysbh", "01"), {0}},
        {"supplier name prefix", suppliers, codes::prefix(suppliers, "hysmc", "东方"), {0, 1}},
        {"a name longer than every name", suppliers, codes::prefix(suppliers, "hysmc", "东方建材公司"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kept(c.t, c.filter), c.rows) << c.what;
}

using tess::test::Outcome;

Outcome exportCommand(const QString& appDir, const QStringList& args) {
    Outcome r = tess::test::tessaline(QStringList{"--app-dir", appDir, "export"} + args);
    // Standard error is added after standard output, so a message is found whichever stream it
    // went to.
    r.out += r.err;
    return r;
}

// A blank cell becomes an empty string instead of being dropped, so an index into the result stays
// the column number, counted from 0.
QStringList texts(const QJsonArray& row) {
    QStringList out;
    for (const auto& c : row) out << (c.isNull() ? QString() : c.toObject()["v"].toVariant().toString());
    return out;
}

TEST_F(Lists, ExportCommandWritesEachListAsItsScreenDoes) {
    const QString path = tmp.filePath("out.xlsx");
    // Only the second stored line has quantity 0, so the sheet holds the heading and one row.
    Outcome r = exportCommand(dir.root(), {"store", "2025", "3", path, "--where", "数量 = 0"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    QJsonArray book = tess::test::readWorkbook(path, {1, 2});
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 2);
    EXPECT_EQ(texts(tess::test::sheetRow(book, 0, 1)).mid(0, 9).join('|'),
              "日期|料单编号|摘要|材料编号|材料名称|规格|单位|队伍名称|收支");
    const QStringList line = texts(tess::test::sheetRow(book, 0, 2));
    EXPECT_EQ(line[3].trimmed(), "0201001");
    EXPECT_EQ(line[4].trimmed(), "水泥");
    // Column 10 is the quantity and column 11 the amount: the zero is written as a blank cell
    // while the amount beside it stays.
    EXPECT_EQ(line[10], "") << "quantity 0 left out";
    EXPECT_EQ(line[11], "5");

    r = exportCommand(dir.root(), {"team", "2025", "03", path, "--code", "0101"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    book = tess::test::readWorkbook(path, {1, 2, 3, 4});
    EXPECT_EQ(book[0].toObject()["maxRow"].toInt(), 4);
    EXPECT_EQ(texts(tess::test::sheetRow(book, 0, 1)).join('|'),
              "队伍名称|材料编号|材料名称|规格型号|单位|收支|本月数量|本月金额|本年数量|本年金额|累计数量|累计金额");
    QStringList teamsShown;
    // Sheet rows count from 1 and row 1 is the heading, so the three records are in rows 2 to 4.
    // They must follow teamUsageOrder: teams 2, 3, 10.
    for (int row = 2; row <= 4; ++row) teamsShown << texts(tess::test::sheetRow(book, 0, row))[0].trimmed();
    EXPECT_EQ(teamsShown, (QStringList{"第二施工队", "机械化三队", "第十施工队"}));
    EXPECT_EQ(texts(tess::test::sheetRow(book, 0, 3))[6], "") << "quantity 0 left out";
    EXPECT_NEAR(book[0].toObject()["widths"].toObject()["A"].toDouble(), 40, 1);
    // "@" is the spreadsheet's text format, which lets codes such as 0101001 keep their leading
    // zero.
    EXPECT_EQ(book[0].toObject()["formats"].toObject()["B"].toString(), "@");

    r = exportCommand(dir.root(), {"team", "2025", "3", path, "--team", "3", "--code", "01"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // Rows 2 and 4 of hzku pass both options, and the heading makes three. maxRow covers the whole
    // sheet whichever rows are asked for.
    EXPECT_EQ(tess::test::readWorkbook(path, {1})[0].toObject()["maxRow"].toInt(), 3);

    // Materials come out sorted by code although stored the other way round, while teams come out
    // as 10, 2, 3, not by number.
    const struct {
        const char* list;
        const char* header;
        std::vector<const char*> firstColumn;
    } lists[] = {
        {"codes", "材料编号|材料名称|规格型号|单    位|简    码", {"0101001", "0101002", "0201001"}},
        {"teams", "队伍编号|队伍名称|法人代表|手机号码|办公电话|bp机号杩|承包工程", {"10", "2", "3"}},
        {"suppliers", "供应商编号|供应商名称|供应商简码", {"012", "101"}},
    };
    for (const auto& l : lists) {
        r = exportCommand(dir.root(), {l.list, path});
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        book = tess::test::readWorkbook(path, {1, 2, 3, 4});
        EXPECT_EQ(texts(tess::test::sheetRow(book, 0, 1)).join('|'), l.header) << l.list;
        QStringList first;
        for (int row = 2; row < 2 + int(l.firstColumn.size()); ++row)
            first << texts(tess::test::sheetRow(book, 0, row))[0].trimmed();
        QStringList want;
        for (const char* s : l.firstColumn) want << s;
        EXPECT_EQ(first, want) << l.list;
    }

    // Exit code 1 goes with a request that was understood but refused with a message; 2 with
    // arguments that cannot be used: month 13, the unknown option --teams, or no output path.
    const struct {
        QStringList args;
        int code;
        const char* says;
    } bad[] = {
        {{"store", "2025", "4", path}, 1, "2025年4月物资库不存在!!!"},
        {{"store", "2025", "3", path, "--where", "数量 ="}, 1, "自定义查询条件数量 =错误!"},
        {{"team", "2025", "4", path}, 1, "本月没有进行汇总!"},
        {{"team", "2025", "13", path}, 2, ""},
        {{"team", "2025", "3", path, "--teams", "3"}, 2, ""},
        {{"codes"}, 2, ""},
    };
    for (const auto& b : bad) {
        r = exportCommand(dir.root(), b.args);
        EXPECT_EQ(r.code, b.code) << b.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(b.says))) << r.out.toStdString();
    }
}

} // namespace
