// SPDX-License-Identifier: GPL-3.0-or-later
#include "period/audit.h"
#include "period/posting.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "support/folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace tess;

namespace {

// Two materials from an opening in December, three months posted and summarised.
class Office {
public:
    // Builds the folder in the order the office works: the code table, the December balance, then
    // slips for months 1 to 3. Each month is posted on the balance the month before left, and
    // summarised after it is posted. In month m 0101001 takes in m and gives out 1, so it stands
    // at 10, 11 and 13; 0101002 gives out 1 a month and goes from 5 to 4, 3 and 2.
    Office() {
        app = test::makeAppFolder(tmp.filePath("app"));
        test::fillTable(
            app, u"kmdmku",
            {{"0101001", QStringLiteral("螺纹钢"), {}, {}, "LWG"}, {"0101002", QStringLiteral("圆钢"), {}, {}, "YG"}});
        test::writeBalance(app, {2024, 12},
                           {{"0101001", "10", "100.00", "10", "100.00", "0", "0", "10", "100.00"},
                            {"0101002", "5", "40.00", "5", "40.00", "0", "0", "5", "40.00"}});
        for (int m = 1; m <= 3; ++m) {
            const QString q = QString::number(m);
            test::writeSlips(app, {2025, m},
                             {{.slip = "A" + q,
                               .code = "0101001",
                               .team = "1",
                               .dir = QStringLiteral("收"),
                               .qty = q,
                               .amount = q + "0.00"},
                              {.slip = "B" + q,
                               .code = "0101001",
                               .team = "2",
                               .dir = QStringLiteral("支"),
                               .qty = "1",
                               .amount = "10.00"},
                              {.slip = "B" + q,
                               .code = "0101002",
                               .team = "2",
                               .dir = QStringLiteral("支"),
                               .qty = "1",
                               .amount = "8.00"}});
            // Non-fatal checks, because gtest's ASSERT macros need a function that returns void
            // and a constructor is not one. A month that fails is reported here and the loop goes
            // on.
            EXPECT_TRUE(period::postMonth(app, {2025, m}, messages));
            EXPECT_TRUE(period::summariseMonth(app, {2025, m}, messages));
        }
    }

    QString path(const QString& name) const { return findFile(app.data(), name); }

    // One figure of the first row where `where` holds, changed by hand.
    void change(const QString& file, const std::function<bool(const Table&, int)>& where, QStringView field,
                const char* delta) {
        QString e;
        // The table lives inside this call, so the change is saved and the table gone before the
        // caller starts the audit.
        auto t = Table::open(path(file), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        for (int r = 0; r < t->rowCount(); ++r) {
            if (!where(*t, r)) continue;
            // The delta is added to the stored figure, not put in its place: "1.5" on 3.000 stores
            // 4.500. The case tables can so give the same text as delta and as expected
            // difference.
            ASSERT_TRUE(t->setNumber(r, t->fieldIndex(field), t->number(r, field) + *Decimal::parse(delta), &e));
            ASSERT_TRUE(t->save(&e)) << e.toStdString();
            return;
        }
        // Reached when no row matched. Without it a mistyped code would leave the folder unchanged
        // and the test would fail later for a less obvious reason.
        FAIL() << "no row to change in " << file.toStdString();
    }
    // Makes the row test for change(). Month 0 means any month, and 月份 is then not read at all, so
    // the same helper serves tables looked up by code alone. It is static so that the captureless
    // lambdas in the case tables can call it.
    static std::function<bool(const Table&, int)> code(const char* c, int month = 0) {
        return [=](const Table& t, int r) {
            return t.trimmed(r, u"材料编号") == QLatin1String(c) &&
                   (!month || t.number(r, u"月份") == Decimal::fromInt(month));
        };
    }

    // Declared before app, so it is destroyed after it: the folder on disk outlasts the objects
    // that point into it.
    QTemporaryDir tmp;
    AppDir app;
    RecordingMessages messages;
};

// gtest makes a new fixture for each test, so a test may spoil its folder freely. The tests that
// loop over cases build an Office of their own per case, or one case's damage would carry into the
// next.
class AuditFixture : public ::testing::Test, public Office {};

TEST_F(AuditFixture, AFolderAsPostedAgrees) {
    const period::AuditReport r = period::auditFolder(app);
    EXPECT_TRUE(r.clean()) << r.lines().join('\n').toStdString();
    // January to March count as checked. December 2024 has just a balance, so it appears as a note
    // on the starting point instead, though auditYears still lists 2024.
    EXPECT_EQ(r.monthsChecked, 3);
    EXPECT_EQ(r.notes.join('|'), "2024年12月的余额表 2024ye12.dbf 为期初余额，作为核对的起点");
    EXPECT_EQ(period::auditYears(app), (std::vector<int>{2024, 2025}));
}

// Each hand change is named by its month, file and material, with the stored and the worked-out
// figure, and only in the first month the material differs in (later months built on it are not).
TEST_F(AuditFixture, AHandChangeIsNamedByItsFirstMonthAndMaterial) {
    // One hand change and the finding it must give. The figures are compared as text, so the
    // number of decimals counts too: three for quantities, two for amounts.
    struct Case {
        const char* name;
        std::function<void(Office&)> change;
        int month;
        const char* file;
        const char* code;
        const char* item;
        const char* stored;
        const char* derived;
        const char* difference;
        // Chooses the repair the closing lines must offer: posting again through the last month
        // for balance and ledger changes, summarising the one month again for a team summary.
        bool posting;
    };
    // The derived figures follow from the slips. 0101002 after February is 5 - 1 - 1 = 3. 0101001
    // after January is 100 + 10 - 10 = 100.00. The summary row changed is the first one for
    // 0101001, team 1's receipts, whose running amount in February is 10 + 20 = 30.00.
    const std::vector<Case> cases = {
        {"balance quantity", [](Office& f) { f.change("2025ye2.dbf", code("0101002"), u"BYJZSL", "1.5"); }, 2,
         "2025ye2.dbf", "0101002", "本月结存数量", "4.500", "3.000", "1.500", true},
        {"balance amount", [](Office& f) { f.change("2025ye1.dbf", code("0101001"), u"BYJZJE", "-0.01"); }, 1,
         "2025ye1.dbf", "0101001", "本月结存金额", "99.99", "100.00", "-0.01", true},
        {"ledger line", [](Office& f) { f.change("2025MXKU.DBF", code("0101002", 3), u"数量", "2"); }, 3,
         "2025MXKU.DBF", "0101002", "数量", "3.000", "1.000", "2.000", true},
        {"team summary", [](Office& f) { f.change("2025hz2.dbf", code("0101001"), u"累计金额", "5"); }, 2,
         "2025hz2.dbf", "0101001", "累计金额", "35.00", "30.00", "5.00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office f;
        c.change(f);
        const period::AuditReport r = period::auditFolder(f.app, 2025);
        // Exactly one finding, even for a change in January or February: the months after it must
        // not repeat the difference.
        ASSERT_EQ(r.findings.size(), 1u) << r.lines().join('\n').toStdString();
        const period::AuditFinding& x = r.findings.front();
        EXPECT_EQ(x.period, (Period{2025, c.month}));
        EXPECT_EQ(x.file, c.file);
        EXPECT_EQ(x.code, c.code);
        EXPECT_EQ(x.item, c.item);
        EXPECT_EQ(x.stored, c.stored);
        EXPECT_EQ(x.derived, c.derived);
        EXPECT_EQ(x.difference, c.difference);
        EXPECT_FALSE(x.unchecked);
        const QString mend = c.posting ? QStringLiteral("tessaline post 2025 %1 --through-last").arg(c.month)
                                       : QStringLiteral("tessaline summarise 2025 %1").arg(c.month);
        EXPECT_TRUE(r.closing().join('\n').contains(mend)) << r.closing().join('\n').toStdString();
    }
}

// A month that cannot be checked is named with the reason; the others are still checked.
TEST_F(AuditFixture, AMonthThatCannotBeCheckedSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(Office&)> change;
        int month;
        const char* file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing slip file", [](Office& f) { QFile::remove(f.path("2025WZ2.dbf")); }, 2, "2025WZ2.dbf",
         "缺少本月料单文件 2025WZ2.dbf"},
        {"missing balance file between posted months", [](Office& f) { QFile::remove(f.path("2025ye2.dbf")); }, 2,
         "2025ye2.dbf", "缺少本月余额表 2025ye2.dbf"},
        {"damaged table",
         [](Office& f) {
             QFile file(f.path("2025ye2.dbf"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // A dBase header takes at least 32 bytes, so a file cut to 20 cannot even describe
             // its fields. The handle closes when the lambda returns, before the audit reads the
             // file.
             file.resize(20);
         },
         2, "2025ye2.dbf", "2025ye2.dbf"},
        {"no January opening", [](Office& f) { QFile::remove(f.path("2024ye12.dbf")); }, 1, "2025ye1.dbf",
         "本年没有1月的期初：缺少上年12月的余额表 2024YE12.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office f;
        c.change(f);
        const period::AuditReport r = period::auditFolder(f.app, 2025);
        ASSERT_FALSE(r.findings.empty());
        // Just the first finding is examined, since a gap in one month may leave later ones
        // without a base. The missing December file is reported against January's balance file,
        // the month that needed it.
        const period::AuditFinding& x = r.findings.front();
        EXPECT_TRUE(x.unchecked);
        EXPECT_EQ(x.period, (Period{2025, c.month}));
        EXPECT_EQ(x.file, c.file);
        EXPECT_TRUE(x.detail.contains(QString::fromUtf8(c.reason))) << x.detail.toStdString();
        // A month left unchecked must not be counted as a difference, or a missing file would look
        // like wrong figures.
        EXPECT_EQ(r.differences(), 0) << r.lines().join('\n').toStdString();
        EXPECT_LT(r.monthsChecked, 3);
    }
}

// A balance file another dBase writer made: its own field order, wider fields, trailing blanks
// in the codes and a deleted record reads the same.
TEST_F(AuditFixture, ATableInAnotherWritersLayoutAgrees) {
    QString e;
    auto ours = Table::open(path("2025ye2.dbf"), OpenMode::ReadOnly, &e);
    ASSERT_TRUE(ours) << e.toStdString();
    std::vector<FieldDef> fields = ours->fieldDefs();
    std::reverse(fields.begin(), fields.end());
    for (FieldDef& f : fields) {
        // Of the four extra characters one goes to the extra decimal, so a field of 16,3 would
        // become 20,4 and no stored value is shortened.
        if (f.type == FieldType::Numeric) f.width += 4, f.decimals += 1;
        if (f.type == FieldType::Char) f.width += 5;
    }
    Table theirs(fields);
    // The junk row comes first and carries a real code with quantity 999. A reader that ignored
    // the deletion mark would meet it before the true row and report a difference.
    const int junk = theirs.appendBlank();
    ASSERT_TRUE(theirs.setText(junk, theirs.fieldIndex(u"材料编号"), u"0101001", &e));
    ASSERT_TRUE(theirs.setNumber(junk, theirs.fieldIndex(u"BYJZSL"), *Decimal::parse("999"), &e));
    theirs.setDeleted(junk, true);
    // The field order is reversed, so the values land correctly only if they are matched by field
    // name and not by position.
    ASSERT_TRUE(theirs.appendFrom(*ours, &e)) << e.toStdString();
    // Lets go of the source table before its own file is written over; the rows are already in the
    // new one.
    ours.reset();
    ASSERT_TRUE(theirs.saveAs(path("2025ye2.dbf"), &e)) << e.toStdString();

    const period::AuditReport r = period::auditFolder(app, 2025);
    EXPECT_TRUE(r.clean()) << r.lines().join('\n').toStdString();
}

} // namespace
