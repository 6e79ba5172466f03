// SPDX-License-Identifier: GPL-3.0-or-later
// Deletion of payment and plan rows, by month and wholly.

#include "fixture.h"
#include "maintenance/rowdeletion.h"

using namespace maintest;
using namespace tess::maintenance;
using tess::Period;

namespace {

// Checks that deleting payment or plan rows takes the rows asked for, leaves the other tables
// alone and keeps a copy first. Three tables are filled before each test; a month's deletion works
// on a table the caller has opened, while the deletion of everything is given the kind of row and
// opens nothing here. Both ask through the shared message recorder, whose scripted answers decide
// how the call ends. Results are then read back from the files and the snapshot list rather than
// from the open table.
class RowDeletion : public AppFixture {
protected:
    // The base class makes the folder, so it runs before the tables are filled. The plans hold
    // near misses of March 2000: month 30 begins with the same digit, 2001 has the same month and
    // April the same year. A match on a prefix or on one field alone would take more than the
    // first two rows.
    void SetUp() override {
        AppFixture::SetUp();
        // nf, yf, code, quantity, team, remarks, plan number
        fill("cljhku", {{"2000", "3", "0101001", "5", "1", "", "J1"},
                        {"2000", "3", "0101002", "7", "2", "", "J2"},
                        {"2000", "30", "0101001", "1", "1", "", "J1"},
                        {"2001", "3", "0101001", "2", "1", "", "J1"},
                        {"2000", "4", "0101001", "3", "3", "", "J3"}});
        // date, supplier, method, amount, short code, nf, yf
        fill("hysfkku", {{"2000-03-05", "001", "现金", "100", "", "2000", "3"},
                         {"2000-04-05", "002", "电汇", "200", "", "2000", "4"}});
        // A settlement row of March 2000 as well, so that a deletion of plans reaching into this
        // table would be noticed.
        fill("hfjs", {{"2000-03-05", "001", "", "A1", "0101001", "1", "1", "1", "", "", "2000", "3"}});
    }
    std::optional<Table> open(RowKind kind) {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, tableName(kind)), OpenMode::Exclusive, &e);
        EXPECT_TRUE(t) << e.toStdString();
        return t;
    }
};

TEST_F(RowDeletion, AMonthsPlansGoForEveryTeamAndNoOthers) {
    const auto payments = rowsOf("hysfkku");
    const auto settlement = rowsOf("hfjs");
    auto plans = open(RowKind::Plans);
    int removed = 0;
    // The month as typed, with its leading zero and a blank in the year.
    ASSERT_EQ(deleteMonthRows(app, RowKind::Plans, *plans, Period::typed("2000 ", "03"), messages, &removed),
              DeleteRowsResult::Deleted);
    // J1 and J2 of March 2000, which belong to teams 1 and 2.
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(messages.texts(), QStringList{"删除数据后，不再不能恢复，确认删除吗？"});
    EXPECT_EQ(messages.entries[0].kind, BoxKind::ConfirmDelete);
    EXPECT_EQ(rowsOf("cljhku"), (std::vector<QString>{"2000|30|0101001|1.000|1||J1|", "2001|3|0101001|2.000|1||J1|",
                                                      "2000|4|0101001|3.000|3||J3|"}));
    EXPECT_EQ(rowsOf("hysfkku"), payments);
    EXPECT_EQ(rowsOf("hfjs"), settlement);

    // The screen stays open: another month goes from the same table.
    messages.entries.clear();
    // The same open table serves again, so it must still be usable after the first deletion. Three
    // rows were left; April's one goes and two remain.
    ASSERT_EQ(deleteMonthRows(app, RowKind::Plans, *plans, Period{2000, 4}, messages, &removed),
              DeleteRowsResult::Deleted);
    EXPECT_EQ(rowsOf("cljhku").size(), 2u);

    // Each deletion kept the table as it was just before.
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].action, "delete-plans");
    EXPECT_EQ(snaps[1].files, QStringList{"data/cljhku.dbf"});
}

TEST_F(RowDeletion, AnEmptyMonthOrACancelChangesNothing) {
    const QByteArray before = readBytes(catalogue::pathOf(app, u"hysfkku"));
    auto payments = open(RowKind::Payments);
    // The notice repeats the month as it was typed, 05 with its zero and an empty box as nothing.
    // The period made from numbers further down gives a plain 3.
    const struct {
        const char* month;
        std::vector<Answer> answers;
        DeleteRowsResult result;
        QStringList texts;
    } cases[] = {
        {"05", {}, DeleteRowsResult::NoRows, {"2000 年05月供应商付款数据不存在！！！"}},
        {"", {}, DeleteRowsResult::NoRows, {"2000 年月供应商付款数据不存在！！！"}},
        {"03", {Answer::Cancel}, DeleteRowsResult::Cancelled, {"删除数据后，不再不能恢复，确认删除吗？"}},
    };
    for (const auto& c : cases) {
        messages.entries.clear();
        messages.script(c.answers);
        EXPECT_EQ(deleteMonthRows(app, RowKind::Payments, *payments, Period::typed("2000", c.month), messages),
                  c.result)
            << c.month;
        EXPECT_EQ(messages.texts(), c.texts);
    }
    EXPECT_EQ(readBytes(catalogue::pathOf(app, u"hysfkku")), before);
    EXPECT_TRUE(snapshots::list(app).empty());

    auto plans = open(RowKind::Plans);
    messages.entries.clear();
    EXPECT_EQ(deleteMonthRows(app, RowKind::Plans, *plans, Period{2002, 3}, messages), DeleteRowsResult::NoRows);
    EXPECT_EQ(messages.texts(), QStringList{"2002 年3月材料计划不存在！！！"});
}

TEST_F(RowDeletion, EverythingGoesOnlyOnOkAndOnlyWithItsSnapshot) {
    const QByteArray before = readBytes(catalogue::pathOf(app, u"hysfkku"));
    messages.script({Answer::Cancel});
    EXPECT_EQ(deleteAllRows(app, RowKind::Payments, messages), DeleteRowsResult::Cancelled);
    EXPECT_EQ(rowsOf("hysfkku").size(), 2u);

    // No answer is scripted for this call, and the deletion gets past the question; it is the
    // blocked snapshot that stops it, before the table is touched.
    blockSnapshots();
    EXPECT_EQ(deleteAllRows(app, RowKind::Payments, messages), DeleteRowsResult::Failed);
    EXPECT_TRUE(messages.texts().last().startsWith("快照保存失败，操作已停止："));
    EXPECT_EQ(readBytes(catalogue::pathOf(app, u"hysfkku")), before);

    // Takes away the file that stood in the snapshot folder's place, so the next deletion can keep
    // its copy.
    QFile::remove(snapshots::folder(app));
    int removed = 0;
    ASSERT_EQ(deleteAllRows(app, RowKind::Payments, messages, &removed), DeleteRowsResult::Deleted);
    EXPECT_EQ(removed, 2);
    EXPECT_TRUE(rowsOf("hysfkku").empty());
    EXPECT_EQ(rowsOf("cljhku").size(), 5u);
    const auto snaps = snapshots::list(app);
    ASSERT_EQ(snaps.size(), 1u);
    // The kept copy equals the bytes read at the start, so it was taken before a row was removed,
    // and neither the cancel nor the failure had altered the table.
    EXPECT_EQ(readBytes(snapshots::folder(app) + "/" + snaps[0].id + "/files/data/hysfkku.dbf"), before);
}

} // namespace
