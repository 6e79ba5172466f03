// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "shell/firststart.h"
#include "support/driver.h"

#include <QDateTime>
#include <QDialog>
#include <QFileInfo>

using namespace tess;
namespace acc = tess::shell::accounts;

// Outer blanks never count, inner blanks and letter case do. An empty password matches nothing,
// not even an empty stored one, so a row without a password lets nobody in. The broken hash is
// typed exactly as stored: were it compared as plain text it would match.
TEST(PasswordMatching, StoredFormsAndTypedTexts) {
    // Hashed with blanks around, so the first case passes only if they are dropped before hashing.
    const QString hashed = acc::hashPassword(QStringLiteral("  秘密 12 "));
    struct Case {
        const char* what;
        QString stored;
        QString typed;
        bool match;
    } cases[] = {
        {"hash, same text", hashed, QStringLiteral("秘密 12"), true},
        {"hash, typed with blanks around", hashed, QStringLiteral("  秘密 12  "), true},
        {"hash, inner blank differs", hashed, QStringLiteral("秘密12"), false},
        {"hash, other text", hashed, QStringLiteral("秘密 13"), false},
        {"hash, empty typed", hashed, QString(), false},
        {"plain, same text", QStringLiteral("abc"), QStringLiteral("abc"), true},
        {"plain, both padded", QStringLiteral("abc   "), QStringLiteral(" abc"), true},
        {"plain, letter case differs", QStringLiteral("abc"), QStringLiteral("ABC"), false},
        {"plain, prefix only", QStringLiteral("abcd"), QStringLiteral("abc"), false},
        {"empty stored, empty typed", QString(), QString(), false},
        {"blank stored, blank typed", QStringLiteral("   "), QStringLiteral("  "), false},
        {"empty stored, something typed", QString(), QStringLiteral("x"), false},
        {"broken hash", QStringLiteral("$argon2id$v=19$garbage"), QStringLiteral("$argon2id$v=19$garbage"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(acc::passwordMatches(c.stored, c.typed), c.match) << c.what;
}

TEST(PasswordMatching, HashIsSaltedArgon2idThatFitsTheColumn) {
    const QString a = acc::hashPassword(QStringLiteral("same"));
    const QString b = acc::hashPassword(QStringLiteral("same"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(acc::isHashed(a));
    EXPECT_FALSE(acc::isHashed(QStringLiteral("same")));
    EXPECT_NE(a, b); // a fresh salt each time
    // The column 密码 is C(128); the program's own cost gives the longest parameter text.
    const auto saved = acc::hashLimits();
    // The limits are shared by all hashing in the process. They are put back right after the one
    // hash that needs them, or the tests that follow would run at this cost.
    acc::setHashLimits(acc::interactiveLimits());
    const QString real = acc::hashPassword(QStringLiteral("a fairly long password 1234567890"));
    acc::setHashLimits(saved);
    // A hash cut to the column's width could no longer be verified, so the full text has to fit.
    EXPECT_LE(real.size(), 128);
    EXPECT_FALSE(real.contains(QStringLiteral("password")));
}

using Accounts = tess::testing::ShellFixture;

TEST_F(Accounts, FindsTheFirstRowOfATrimmedNameAndNeverAnEmptyOne) {
    // The stored name has blanks around it and appears again in row 2, so finding row 0 shows both
    // that names are trimmed and that the first one wins.
    addOperator(QStringLiteral(" 张三 "), QStringLiteral("p1"), QStringLiteral("A"), {1});
    addOperator(QStringLiteral("李四"), QStringLiteral("p2"), QString(), {3});
    addOperator(QStringLiteral("张三"), QStringLiteral("p3"), QString(), {2});
    addOperator(QString(), QStringLiteral("p4"), QString(), {});
    const Table zcb = operators();
    EXPECT_EQ(acc::findOperator(zcb, QStringLiteral("张三")), 0);
    EXPECT_EQ(acc::findOperator(zcb, QStringLiteral("  李四")), 1);
    // Part of a name is not enough.
    EXPECT_EQ(acc::findOperator(zcb, QStringLiteral("张")), -1);
    // Row 3 has an empty name, which a plain comparison would find. Both an empty and a blank name
    // must give -1, or a login without a name would pick that row.
    EXPECT_EQ(acc::findOperator(zcb, QString()), -1);
    EXPECT_EQ(acc::findOperator(zcb, QStringLiteral("   ")), -1);
    EXPECT_TRUE(acc::isAdministrator(zcb, 0));
    EXPECT_FALSE(acc::isAdministrator(zcb, 1));
}

TEST_F(Accounts, PlainPasswordLogsInOnceAndIsThenHeldHashed) {
    addOperator(QStringLiteral("李四"), QStringLiteral("old-plain"), QString(), {3});
    {
        // The block closes this table before the stored password is read again and a second login
        // is tried.
        auto zcb = acc::open(dir_, OpenMode::Shared, nullptr);
        ASSERT_TRUE(zcb);
        EXPECT_FALSE(acc::checkLogin(*zcb, 0, QStringLiteral("wrong"), nullptr));
        EXPECT_EQ(acc::storedPassword(operators(), 0), QStringLiteral("old-plain")); // a failure rewrites nothing
        QString error;
        // The login itself turns the plain password into a hash. It succeeds even when that
        // rewrite fails, so the empty error has to be checked as well.
        EXPECT_TRUE(acc::checkLogin(*zcb, 0, QStringLiteral(" old-plain "), &error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    const QString stored = acc::storedPassword(operators(), 0);
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    auto zcb = acc::open(dir_, OpenMode::Shared, nullptr);
    ASSERT_TRUE(zcb);
    // Now the hash is what is checked, and the old password must still open it.
    EXPECT_TRUE(acc::checkLogin(*zcb, 0, QStringLiteral("old-plain"), nullptr));
    // Typing the start of the stored text must not work as a password.
    EXPECT_FALSE(acc::checkLogin(*zcb, 0, QStringLiteral("$argon2id$"), nullptr));
    // Each hash has a fresh salt, so a rewrite would show here even for the same password.
    EXPECT_EQ(acc::storedPassword(operators(), 0), stored); // a hashed row is left as it is
}

TEST_F(Accounts, RegisterChangeAndRemoveWriteTheFile) {
    addOperator(QStringLiteral("王工"), acc::hashPassword(QStringLiteral("admin")), QStringLiteral("A"), {1, 10});
    QString error;
    {
        // Adding and removing a row are done here on a table opened Exclusive, while the change of
        // password below uses Shared.
        auto zcb = acc::open(dir_, OpenMode::Exclusive, &error);
        ASSERT_TRUE(zcb) << error.toStdString();
        // Name, password and level all have blanks around them; the checks below expect them
        // stored without.
        acc::NewOperator op{QStringLiteral(" 赵六 "), QStringLiteral(" pw6 "), QStringLiteral(" b"), {}};
        // Rights are indexed by their own number, so this is right 6.
        op.rights[6] = true;
        ASSERT_TRUE(acc::registerOperator(*zcb, op, &error)) << error.toStdString();
    }
    Table zcb = operators();
    ASSERT_EQ(zcb.rowCount(), 2);
    EXPECT_EQ(zcb.text(1, QStringLiteral("操作员")), QStringLiteral("赵六"));
    EXPECT_EQ(zcb.text(1, QStringLiteral("级别")), QStringLiteral("b"));
    EXPECT_TRUE(acc::passwordMatches(acc::storedPassword(zcb, 1), QStringLiteral("pw6")));
    EXPECT_TRUE(acc::isHashed(acc::storedPassword(zcb, 1)));
    acc::Rights expected{};
    expected[6] = true;
    // Comparing the whole set shows that right 6 is held and that no other came with it.
    EXPECT_EQ(acc::rightsOf(zcb, 1), expected);

    {
        auto t = acc::open(dir_, OpenMode::Shared, &error);
        ASSERT_TRUE(t);
        ASSERT_TRUE(acc::changePassword(*t, 1, QStringLiteral("new6"), &error));
        // A blank password is refused. That "new6" still matches below shows the refusal changed
        // nothing.
        EXPECT_FALSE(acc::changePassword(*t, 1, QStringLiteral("  "), &error));
    }
    zcb = operators();
    EXPECT_TRUE(acc::passwordMatches(acc::storedPassword(zcb, 1), QStringLiteral("new6")));
    EXPECT_FALSE(acc::passwordMatches(acc::storedPassword(zcb, 1), QStringLiteral("pw6")));

    {
        auto t = acc::open(dir_, OpenMode::Exclusive, &error);
        ASSERT_TRUE(t);
        // Removing row 0 moves the next one up: 赵六 goes from row 1 to row 0, so a row number kept
        // from before no longer holds.
        ASSERT_TRUE(acc::removeOperator(*t, 0, &error)) << error.toStdString();
    }
    zcb = operators();
    ASSERT_EQ(zcb.rowCount(), 1); // gone for good, not just marked
    EXPECT_EQ(zcb.text(0, QStringLiteral("操作员")), QStringLiteral("赵六"));
}

TEST_F(Accounts, FirstAdministratorOnlyForAnEmptyTable) {
    EXPECT_TRUE(shell::needsFirstAdministrator(dir_));
    // Each case breaks one rule only, so the message tells which check refused it.
    struct Case {
        QString name, pw, confirm;
        QString message;
    } refused[] = {
        {QStringLiteral("  "), QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("操作员不能为空！！！")},
        {QStringLiteral("王工"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("密码不能为空！！！")},
        {QStringLiteral("王工"), QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("两次密码不同!!!")},
    };
    for (const auto& c : refused) {
        RecordingMessages m;
        EXPECT_FALSE(shell::registerFirstAdministrator(dir_, c.name, c.pw, c.confirm, m));
        // The whole list is compared, so a second message would fail too.
        EXPECT_EQ(m.texts(), QStringList{c.message});
    }
    // None of the refusals may leave a row behind.
    EXPECT_EQ(operators().rowCount(), 0);

    RecordingMessages m;
    // The two passwords differ only in their outer blanks and count as the same; "abc" is what
    // matches afterwards.
    ASSERT_TRUE(shell::registerFirstAdministrator(dir_, QStringLiteral("王工"), QStringLiteral("abc "),
                                                  QStringLiteral(" abc"), m));
    EXPECT_EQ(m.texts(), QStringList{QStringLiteral("王工操作员注册成功！！！")});
    EXPECT_FALSE(shell::needsFirstAdministrator(dir_));
    const Table zcb = operators();
    ASSERT_EQ(zcb.rowCount(), 1);
    EXPECT_TRUE(acc::isAdministrator(zcb, 0));
    acc::Rights all{};
    // The first administrator gets rights 1 to 10. Slot 0 belongs to no right and has to stay
    // false for the sets to be equal.
    for (int n = 1; n <= 10; ++n) all[n] = true;
    EXPECT_EQ(acc::rightsOf(zcb, 0), all);
    EXPECT_TRUE(acc::passwordMatches(acc::storedPassword(zcb, 0), QStringLiteral("abc")));

    // A second first administrator is refused once one exists.
    RecordingMessages again;
    // Name and password would pass the checks above, so only the row already there can be the
    // reason.
    EXPECT_FALSE(shell::registerFirstAdministrator(dir_, QStringLiteral("别人"), QStringLiteral("x"),
                                                   QStringLiteral("x"), again));
    EXPECT_EQ(operators().rowCount(), 1);
}

namespace {

using FirstStart = tess::testing::ShellFixture;

// The callback stands in for showing the dialog and returns its result code. A rejected dialog
// leads to a question: No ends with false, Yes shows the dialog again.
TEST_F(FirstStart, CancellingTheFirstAdministratorAsksAgainOrGivesUp) {
    // Cancelled, then No: the program gives up (and closes) with nobody registered.
    {
        test::Driver d(nullptr);
        // The answer is set before the call, since the question comes up inside it.
        d.answerNext({Answer::No});
        int shown = 0;
        EXPECT_FALSE(shell::obtainFirstAdministrator(dir_, nullptr, [&](shell::FirstStartDialog&) {
            ++shown;
            return int(QDialog::Rejected);
        }));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(d.messageTexts(),
                  QStringList{QStringLiteral("本程序必须先注册一名系统管理员才能使用，重新注册吗？")});
    }
    // Cancelled, Yes, then registered: the dialog came back once.
    test::Driver d(nullptr);
    // The second part needs a Driver and an answer of its own; the table is still empty after
    // giving up.
    d.answerNext({Answer::Yes});
    int shown = 0;
    EXPECT_TRUE(shell::obtainFirstAdministrator(dir_, nullptr, [&](shell::FirstStartDialog&) {
        // Only the second showing registers somebody. The callback does this itself, as the dialog
        // is never worked by hand here.
        if (++shown == 1) return int(QDialog::Rejected);
        RecordingMessages m;
        EXPECT_TRUE(shell::registerFirstAdministrator(dir_, QStringLiteral("王工"), QStringLiteral("a"),
                                                      QStringLiteral("a"), m));
        return int(QDialog::Accepted);
    }));
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(shell::needsFirstAdministrator(dir_));
}

TEST_F(FirstStart, AnOldNarrowPasswordColumnIsWidenedKeepingEveryRowAndNoHashIsEverShown) {
    // An operator table of an older installation: 密码 holds ten characters.
    std::vector<FieldDef> old = catalogue::find(u"zcb")->fields;
    // All other fields stay as the catalogue has them, so the password's width is the only thing
    // to widen.
    for (FieldDef& f : old)
        if (f.name == QStringLiteral("密码")) f.width = 10;
    Table narrow(old);
    QString error;
    for (auto [name, pw] : {std::pair{u"王工", u"admin1"}, {u"李四", u"plain4"}}) {
        const int r = narrow.appendBlank();
        ASSERT_TRUE(narrow.setText(r, u"操作员", name, &error));
        ASSERT_TRUE(narrow.setText(r, u"密码", pw, &error));
        ASSERT_TRUE(narrow.setNumber(r, u"权限3", Decimal::fromInt(1), &error));
    }
    // A row marked as deleted must come through the widening still marked and at the same index.
    narrow.setDeleted(1, true);
    ASSERT_TRUE(narrow.saveAs(catalogue::pathOf(dir_, u"zcb"), &error)) << error.toStdString();

    // Before widening, the upgrade to a hash fails; the message names no hash.
    {
        auto zcb = acc::open(dir_, OpenMode::Shared, &error);
        ASSERT_TRUE(zcb) << error.toStdString();
        QString upgrade;
        // The right password opens the program although a hash does not fit in ten characters. The
        // failure is told only through the text.
        EXPECT_TRUE(acc::checkLogin(*zcb, 0, QStringLiteral("admin1"), &upgrade));
        EXPECT_FALSE(upgrade.isEmpty());
        EXPECT_FALSE(upgrade.contains(QStringLiteral("argon2"))) << upgrade.toStdString();
    }

    // The table opened above is closed by its block before the file is widened.
    ASSERT_TRUE(acc::widenToCatalogue(dir_, &error)) << error.toStdString();
    {
        const Table zcb = operators();
        EXPECT_EQ(zcb.fields()[std::size_t(zcb.fieldIndex(u"密码"))].width, 128);
        // Still two rows: the marked one is neither dropped nor brought back.
        ASSERT_EQ(zcb.rowCount(), 2);
        EXPECT_EQ(zcb.trimmed(0, u"操作员"), QStringLiteral("王工"));
        EXPECT_TRUE(zcb.isDeleted(1));
        EXPECT_EQ(zcb.number(0, u"权限3"), Decimal::fromInt(1));
    }
    {
        auto zcb = acc::open(dir_, OpenMode::Shared, &error);
        ASSERT_TRUE(zcb) << error.toStdString();
        QString upgrade;
        // The same login that could not store its hash before now does so without a message.
        EXPECT_TRUE(acc::checkLogin(*zcb, 0, QStringLiteral("admin1"), &upgrade));
        EXPECT_TRUE(upgrade.isEmpty()) << upgrade.toStdString();
    }
    EXPECT_TRUE(acc::isHashed(acc::storedPassword(operators(), 0)));

    // A table already wide enough is left as it is.
    const QDateTime before = QFileInfo(catalogue::pathOf(dir_, u"zcb")).lastModified();
    ASSERT_TRUE(acc::widenToCatalogue(dir_, &error));
    // An unchanged time of modification is taken to mean that the file was not written again.
    EXPECT_EQ(QFileInfo(catalogue::pathOf(dir_, u"zcb")).lastModified(), before);
}

} // namespace
