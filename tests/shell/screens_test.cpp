// SPDX-License-Identifier: GPL-3.0-or-later
// The login and account screens, the organisation-name screen and the about box, driven
// as a clerk would: every message and every cursor move of their rules.

#include "fixture.h"
#include "shell/session.h"

#include "shell/aboutbox.h"
#include "shell/loginscreen.h"
#include "shell/operatorscreens.h"
#include "shell/orgnamescreen.h"
#include "support/driver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tess;
namespace acc = tess::shell::accounts;

namespace {

// Drives the login, registration, password, deletion, organisation-name and about windows through
// a test::Driver and checks messages, cursor, operator table and session after each step. The
// tests share one picture: 王工 is row 0 with level A and a hashed password, 李四 is row 1 with no
// level, a plain password and right 3. The session's a flags work in reverse, so a true entry bars
// its pad; granted_ keeps the flags a screen must give back. Windows are made with new and are
// expected to destroy themselves on closing, which a QPointer named alive shows by turning null.
class Screens : public tess::testing::ShellFixture {
protected:
    // Runs after the base set-up because the operators go into the folder held by the fixture. The
    // host is set through a static call and would outlast a single test, so it is cleared for each
    // one.
    void SetUp() override {
        ShellFixture::SetUp();
        ui::Screen::setHost(nullptr);
        operatorsAndRights();
    }
    // Each case of a table starts from here, in a folder of its own.
    void freshCase() {
        // The folder must be renewed before the operators are added. Adding appends rows, so a
        // second pass over the same table would hold 王工 and 李四 twice and the name lists compared
        // by the cases would no longer fit.
        freshFolder();
        operatorsAndRights();
    }
    void operatorsAndRights() {
        // The order of these two calls fixes the row numbers: 王工 is row 0 and 李四 row 1, and
        // several tests read the stored password of row 1 directly.
        addOperator(QStringLiteral("王工"), acc::hashPassword(QStringLiteral("admin1")), QStringLiteral("A"),
                    {1, 2, 10});
        // Kept unhashed on purpose. The login test needs a plain password to see it rewritten, and
        // the password test compares the stored text with plain4 to tell whether the row was
        // touched.
        addOperator(QStringLiteral("李四"), QStringLiteral("plain4"), QString(), {3});
        // The operator's rights as a login set them; screens give these back.
        std::array<bool, 11> rights{};
        // Index 3 is the one right 李四 holds in the table, so the session matches what his own
        // login would leave behind.
        rights[3] = true;
        shell::session().grant(rights);
        // A copy of the whole array, taken before a screen opens; later changes to the session do
        // not reach it.
        granted_ = shell::session().a;
    }

    // The frame gave the rights back: a equals what login set, the exit pad usable.
    void expectGivenBack() {
        // Compares all twelve entries at once. Entry 11 is then checked by itself, because the
        // comparison would also pass if the snapshot had been taken with that pad barred.
        EXPECT_EQ(shell::session().a, granted_);
        EXPECT_FALSE(shell::session().a[11]);
    }
    void expectLocked() {
        // Counts from 1, as entry 0 stands for no pad, and goes one past the ten rights to take in
        // pad 11. The number is printed so a failure tells which pad stayed open.
        for (int n = 1; n <= 11; ++n) EXPECT_TRUE(shell::session().a[n]) << n;
    }
    // Reads the operators anew on each call and gives their names in row order, so it must be
    // called after the screen has done its writing.
    QStringList names() { return acc::operatorNames(operators()); }

    std::array<bool, 12> granted_{};
};

// ------------------------------------------------------------------ login

TEST_F(Screens, LoginUnknownOperatorSendsTheCursorBackAndRemembersTheName) {
    // Set before the screen is made, since the list shows the remembered name as soon as it opens.
    shell::session().vczy = QStringLiteral("李四");
    auto* login = new shell::LoginScreen(dir_);
    login->open();
    test::Driver d(login);
    EXPECT_EQ(d.focusedName(), QStringLiteral("operatorList"));
    EXPECT_EQ(login->operatorList()->currentText(), QStringLiteral("李四")); // the last one chosen
    EXPECT_EQ(login->operatorList()->count(), 2);
    // The typed name takes the place of 李四 in the box, and leaving the box is what sets off the
    // check.
    d.type(QStringLiteral("无名")).leave();
    EXPECT_EQ(d.messageTexts(), QStringList{QStringLiteral("非法操作员！！！")});
    EXPECT_EQ(d.focusedName(), QStringLiteral("operatorList"));
    EXPECT_TRUE(login->operatorList()->isEnabled());
    // The name is saved although it was refused: remembering happens on the choice, not on a
    // successful login.
    EXPECT_EQ(savedVars().vczy, QStringLiteral("无名"));
    login->close();
}

TEST_F(Screens, LoginListIsBrowsedByTheArrowsAndEnterChoosesAndMovesOn) {
    auto* login = new shell::LoginScreen(dir_);
    login->open();
    test::Driver d(login);
    QComboBox* list = login->operatorList();
    EXPECT_EQ(list->currentText(), QString()); // a fresh folder: nobody chosen before
    // From an empty box the first Down lands on row 0, the second on row 1. Browsing must neither
    // fix the operator nor move the cursor, or the clerk could never get past the first name.
    d.key(Qt::Key_Down);
    EXPECT_EQ(list->currentText(), QStringLiteral("王工"));
    EXPECT_EQ(d.focusedName(), QStringLiteral("operatorList")); // still browsing
    EXPECT_TRUE(list->isEnabled());
    d.key(Qt::Key_Down);
    EXPECT_EQ(list->currentText(), QStringLiteral("李四"));
    // Up goes back to 王工 and Down returns to 李四, so the Enter below chooses row 1.
    d.key(Qt::Key_Up).key(Qt::Key_Down);
    EXPECT_EQ(d.focusedName(), QStringLiteral("operatorList"));
    d.key(Qt::Key_Return);
    EXPECT_EQ(d.focusedName(), QStringLiteral("passwordBox"));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->currentText(), QStringLiteral("李四"));
    EXPECT_TRUE(d.messageTexts().isEmpty());
    login->close();
}

TEST_F(Screens, LoginRetriesAWrongPasswordWithTheOperatorFixedThenGrants) {
    // Starts from barred pads, so that the flags found open at the end can only come from this
    // login.
    shell::session().lockForLogin();
    auto* login = new shell::LoginScreen(dir_);
    login->open();
    QPointer<QWidget> alive(login);
    QString who;
    // Connected before anything is typed, because the signal comes during the last Enter. The
    // lambda writes to who by reference, which outlives the screen when login succeeds.
    QObject::connect(login, &shell::LoginScreen::loggedIn, [&](const QString& n) { who = n; });
    test::Driver d(login);
    d.choose(QStringLiteral("operatorList"), QStringLiteral("李四"));
    EXPECT_EQ(d.focusedName(), QStringLiteral("passwordBox")); // choosing moves on at once
    EXPECT_FALSE(login->operatorList()->isEnabled());
    // A prefix of the password, nothing at all, and the right letters in the wrong case: the match
    // must be exact.
    for (const char* wrong : {"plain", "", "PLAIN4"}) {
        d.type(QString::fromUtf8(wrong)).key(Qt::Key_Return);
        // value() with an index outside the list gives an empty string, so a missing message fails
        // the comparison here where last() on an empty list would not be allowed.
        EXPECT_EQ(d.messageTexts().value(d.messageTexts().size() - 1), QStringLiteral("密码错误！！！")) << wrong;
        EXPECT_TRUE(alive);
        EXPECT_EQ(d.focusedName(), QStringLiteral("passwordBox"));
        EXPECT_FALSE(login->operatorList()->isEnabled());
    }
    // Pad 3 is the one 李四 will get, so finding it still barred shows that three failures granted
    // nothing.
    EXPECT_TRUE(shell::session().a[3]);
    d.type(QStringLiteral("plain4")).key(Qt::Key_Return);
    // Three wrong tries gave three messages; the right password adds none.
    EXPECT_EQ(d.messageTexts().size(), 3);
    EXPECT_EQ(who, QStringLiteral("李四"));
    EXPECT_FALSE(alive);
    // With right 3 alone, a[3] ends false and the other nine of entries 1 to 10 true. b must hold
    // the same values as a.
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(shell::session().a[n], n != 3) << n;
        EXPECT_EQ(shell::session().b[n], shell::session().a[n]) << n;
    }
    EXPECT_EQ(savedVars().vczy, QStringLiteral("李四"));
    // The plain password was rewritten hashed by the login.
    EXPECT_TRUE(acc::isHashed(acc::storedPassword(operators(), 1)));
    // Being hashed is not enough: the new text must still accept plain4, or the operator would be
    // shut out at the next login.
    EXPECT_TRUE(acc::passwordMatches(acc::storedPassword(operators(), 1), QStringLiteral("plain4")));
}

// ------------------------------------------------------------------ registration

TEST_F(Screens, RegistrationRefusesUnknownAndWrongAndNonAdministrators) {
    {
        // The block ends the first driver's life before a second screen is opened, so the two are
        // never driven together.
        auto* s = new shell::RegistrationScreen(dir_);
        s->open();
        expectLocked();
        test::Driver d(s);
        d.focus(QStringLiteral("adminNameBox")).type(QStringLiteral("无名")).leave();
        EXPECT_EQ(d.messageTexts(), QStringList{QStringLiteral("非法操作员！！！")});
        EXPECT_EQ(d.focusedName(), QStringLiteral("adminNameBox"));

        // The cursor was sent back to the name box, so the second name can be typed without moving
        // the focus.
        d.type(QStringLiteral("王工")).leave();
        EXPECT_FALSE(d.find(QStringLiteral("adminNameBox"))->isEnabled());
        d.type(QStringLiteral("wrong")).leave();
        // A wrong password keeps the cursor in the password box but opens the name box again, so
        // the name can be corrected too. The login screen differs: there the operator stays fixed.
        EXPECT_EQ(d.messageTexts().last(), QStringLiteral("密码错误！！！"));
        EXPECT_EQ(d.focusedName(), QStringLiteral("adminPasswordBox"));
        EXPECT_TRUE(d.find(QStringLiteral("adminNameBox"))->isEnabled());
        d.type(QStringLiteral("admin1")).leave();
        // Still the two earlier messages; an accepted administrator is passed without a word.
        EXPECT_EQ(d.messageTexts().size(), 2);
        EXPECT_EQ(d.focusedName(), QStringLiteral("newNameBox"));
        EXPECT_FALSE(d.find(QStringLiteral("adminPasswordBox"))->isEnabled());
        s->closeScreen();
    }
    // Lets events left over from closing the first screen run before the next one opens.
    test::processEvents();
    auto* s = new shell::RegistrationScreen(dir_);
    s->open();
    QPointer<QWidget> alive(s);
    test::Driver d(s);
    d.focus(QStringLiteral("adminNameBox")).type(QStringLiteral("李四")).leave();
    // The password is right, so what turns 李四 away is his empty level. This refusal closes the
    // screen, while an unknown name or a wrong password lets the clerk try again.
    d.type(QStringLiteral("plain4")).leave();
    EXPECT_EQ(d.messageTexts(), QStringList{QStringLiteral("你无权进行此操作！！！")});
    EXPECT_FALSE(alive);
    expectGivenBack();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("王工"), QStringLiteral("李四")}));
}

TEST_F(Screens, RegistrationChecksEachBoxAndWritesTheHashedRow) {
    auto* s = new shell::RegistrationScreen(dir_);
    s->open();
    QPointer<QWidget> alive(s);
    test::Driver d(s);
    d.focus(QStringLiteral("adminNameBox")).type(QStringLiteral("王工")).leave();
    d.type(QStringLiteral("admin1")).leave();
    EXPECT_TRUE(d.messageTexts().isEmpty()) << d.messageTexts().join(u'|').toStdString();
    EXPECT_FALSE(d.find(QStringLiteral("adminPasswordBox"))->isEnabled());

    // Leaves the new name box empty; the cursor must come back so that the next name goes into the
    // same box.
    d.type(QString()).leave();
    EXPECT_EQ(d.messageTexts().last(), QStringLiteral("操作员不能为空！！！"));
    EXPECT_EQ(d.focusedName(), QStringLiteral("newNameBox"));
    d.type(QStringLiteral("李四")).leave();
    EXPECT_EQ(d.messageTexts().last(), QStringLiteral("李四已存在"));
    EXPECT_EQ(d.focusedName(), QStringLiteral("newNameBox"));
    // A free name lets the cursor through to the password box, where the next line leaves nothing.
    d.type(QStringLiteral("赵六")).leave();
    d.type(QString()).leave();
    EXPECT_EQ(d.messageTexts().last(), QStringLiteral("密码不能为空！！！"));
    EXPECT_EQ(d.focusedName(), QStringLiteral("newPasswordBox"));
    // One each for the empty name, the duplicate and the empty password; accepting 赵六 added none.
    EXPECT_EQ(d.messageTexts().size(), 3);

    // The blanks around the password are dropped before hashing, as the check against pw6 further
    // down shows.
    d.type(QStringLiteral(" pw6 ")).leave();
    // The level box is not left first, so the finish button has to take the text as it stands.
    d.type(QStringLiteral("b"));
    d.find<QCheckBox>(QStringLiteral("right6"))->setChecked(true);
    d.click(QStringLiteral("结束"));
    EXPECT_EQ(d.messageTexts().last(), QStringLiteral("赵六操作员注册成功！！！"));
    EXPECT_FALSE(alive);
    expectGivenBack();

    const Table zcb = operators();
    // An assertion that stops the test, because the lines below read row 2, which exists only if
    // the new operator was appended.
    ASSERT_EQ(zcb.rowCount(), 3);
    EXPECT_EQ(zcb.text(2, QStringLiteral("操作员")), QStringLiteral("赵六"));
    EXPECT_EQ(zcb.text(2, QStringLiteral("级别")), QStringLiteral("b"));
    EXPECT_TRUE(acc::isHashed(acc::storedPassword(zcb, 2)));
    EXPECT_TRUE(acc::passwordMatches(acc::storedPassword(zcb, 2), QStringLiteral("pw6")));
    // Compares the full set of rights, so a box ticked by itself would fail as surely as right 6
    // missing.
    acc::Rights only6{};
    only6[6] = true;
    EXPECT_EQ(acc::rightsOf(zcb, 2), only6);
}

TEST_F(Screens, RegistrationFinishDoesNotRecheckDuplicatesButRefusesEmptyPasswords) {
    struct Case {
        QString name, password;
        QString message;
        QStringList names;
    } cases[] = {
        // The duplicate was reported and not corrected: the second row is appended all the same,
        // and login keeps finding the first one.
        {QStringLiteral("李四"),
         QStringLiteral("other"),
         QStringLiteral("李四操作员注册成功！！！"),
         {QStringLiteral("王工"), QStringLiteral("李四"), QStringLiteral("李四")}},
        {QStringLiteral("赵六"),
         QString(),
         QStringLiteral("赵六操作员注册失败！！！"),
         {QStringLiteral("王工"), QStringLiteral("李四")}},
    };
    // Each case reaches the finish button with a fault still in the boxes, to show which rules the
    // button applies itself and which belong to leaving a box.
    for (const auto& c : cases) {
        freshCase();
        auto* s = new shell::RegistrationScreen(dir_);
        s->open();
        test::Driver d(s);
        d.focus(QStringLiteral("adminNameBox")).type(QStringLiteral("王工")).leave();
        d.type(QStringLiteral("admin1")).leave();
        d.type(c.name).leave();
        // Set directly and not typed, because after the duplicate message the cursor is back in
        // the name box and typed text would land there.
        d.find<QLineEdit>(QStringLiteral("newPasswordBox"))->setText(c.password);
        d.click(QStringLiteral("finishButton"));
        // Looks at the last message alone: the duplicate case has already shown the one about the
        // existing name.
        EXPECT_EQ(d.messageTexts().last(), c.message);
        EXPECT_EQ(names(), c.names);
        const Table zcb = operators();
        // Rows 1 and 2 now both carry 李四. The search gives the first, whose password is still
        // plain4, so the password given as other does not replace his own.
        EXPECT_EQ(acc::findOperator(zcb, QStringLiteral("李四")), 1);
        EXPECT_EQ(acc::storedPassword(zcb, 1), QStringLiteral("plain4"));
        expectGivenBack();
    }
}

// ------------------------------------------------------------------ password change

TEST_F(Screens, PasswordChangeRules) {
    // One row tells how far the clerk gets: a case stops at the box named in focusAfterOld, or
    // goes on to the new password and its confirmation.
    struct Case {
        const char* what;
        QString name, old, fresh, confirm;
        QStringList messages;
        QString focusAfterOld; // where the cursor is once the old password box was left
        bool changed;
    } cases[] = {
        {"unknown operator",
         QStringLiteral("无名"),
         QString(),
         QString(),
         QString(),
         {QStringLiteral("非法操作员！！！")},
         QStringLiteral("nameBox"),
         false},
        {"wrong old password",
         QStringLiteral("李四"),
         QStringLiteral("nope"),
         QString(),
         QString(),
         {QStringLiteral("密码错误！！！")},
         QStringLiteral("oldPasswordBox"),
         false},
        {"confirmation differs",
         QStringLiteral("李四"),
         QStringLiteral("plain4"),
         QStringLiteral("new1"),
         QStringLiteral("new2"),
         {QStringLiteral("两次密码不同!!!")},
         QStringLiteral("newPasswordBox"),
         false},
        {"empty new password",
         QStringLiteral("李四"),
         QStringLiteral("plain4"),
         QStringLiteral(" "),
         QStringLiteral(" "),
         {QStringLiteral("两次密码不同!!!")},
         QStringLiteral("newPasswordBox"),
         false},
        {"changed",
         QStringLiteral(" 李四 "),
         QStringLiteral("plain4"),
         QStringLiteral(" new1"),
         QStringLiteral("new1 "),
         {QStringLiteral("密码修改成功！！！")},
         QStringLiteral("newPasswordBox"),
         true},
    };
    for (const auto& c : cases) {
        freshCase();
        auto* s = new shell::PasswordScreen(dir_);
        s->open();
        QPointer<QWidget> alive(s);
        expectLocked();
        test::Driver d(s);
        d.focus(QStringLiteral("nameBox")).type(c.name).leave();
        // An unknown name sends the cursor back to the name box, where the old password would
        // otherwise be typed as a name.
        if (d.focusedName() == QStringLiteral("oldPasswordBox")) d.type(c.old).leave();
        EXPECT_EQ(d.focusedName(), c.focusAfterOld) << c.what;
        // Leaving the confirmation box closes the screen whatever the outcome. Two single blanks
        // are both trimmed to nothing, so they agree, yet they get the message for differing
        // passwords; an empty password is refused that way.
        if (c.focusAfterOld == QStringLiteral("newPasswordBox")) {
            d.type(c.fresh).leave();
            d.type(c.confirm).leave();
            EXPECT_FALSE(alive) << c.what;
            expectGivenBack();
        }
        EXPECT_EQ(d.messageTexts(), c.messages) << c.what;
        const QString stored = acc::storedPassword(operators(), 1);
        // In the last case the entries are " new1" and "new1 ", equal only once trimmed, and the
        // stored text must then match new1 without blanks.
        EXPECT_EQ(acc::passwordMatches(stored, QStringLiteral("new1")), c.changed) << c.what;
        // The other side of the same check: a refused change must leave the plain text exactly as
        // it was, not even hashed.
        EXPECT_EQ(stored == QStringLiteral("plain4"), !c.changed) << c.what;
        // The unknown name and the wrong old password leave the screen open, so it is closed by
        // hand before the next case renews the folder.
        if (alive) s->closeScreen();
        test::processEvents();
    }
}

TEST_F(Screens, EscapeInAnyPasswordChangeBoxClosesAndGivesBack) {
    for (const char* box : {"nameBox", "oldPasswordBox", "newPasswordBox", "confirmBox"}) {
        auto* s = new shell::PasswordScreen(dir_);
        s->open();
        QPointer<QWidget> alive(s);
        test::Driver d(s);
        // Straight into the box (as a click would), then Esc; the cursor rules may speak first.
        d.find(QString::fromLatin1(box))->setFocus(Qt::OtherFocusReason);
        d.settle();
        // Jumping into a later box leaves the name box unchecked, and the rules may react to that
        // and even close the screen. Esc is sent only if the screen is still there and some widget
        // has the cursor; either way it must be gone afterwards.
        if (alive && QApplication::focusWidget()) d.key(Qt::Key_Escape);
        EXPECT_FALSE(alive) << box;
        expectGivenBack();
    }
}

// ------------------------------------------------------------------ deletion

TEST_F(Screens, DeletionRules) {
    // A third operator after 李四, so that removing the middle row shows the rows around it kept in
    // order.
    addOperator(QStringLiteral("赵六"), QStringLiteral("x"), QString(), {5});
    struct Case {
        const char* what;
        QString admin, password, target;
        QStringList messages;
        QStringList namesAfter;
    } cases[] = {
        {"not an administrator",
         QStringLiteral("李四"),
         QString(),
         QString(),
         {QStringLiteral("非法管理员！！！")},
         {QStringLiteral("王工"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"wrong password",
         QStringLiteral("王工"),
         QStringLiteral("nope"),
         QString(),
         {QStringLiteral("密码错误！！！")},
         {QStringLiteral("王工"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"himself",
         QStringLiteral("王工"),
         QStringLiteral("admin1"),
         QStringLiteral(" 王工 "),
         {QStringLiteral("管理员不能删除自己,删除失败！")},
         {QStringLiteral("王工"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"unknown",
         QStringLiteral("王工"),
         QStringLiteral("admin1"),
         QStringLiteral("无名"),
         {QStringLiteral("操作员无名不存在！")},
         {QStringLiteral("王工"), QStringLiteral("李四"), QStringLiteral("赵六")}},
        {"removed",
         QStringLiteral("王工"),
         QStringLiteral("admin1"),
         QStringLiteral("李四"),
         {QStringLiteral("操作员李四注销成功！")},
         {QStringLiteral("王工"), QStringLiteral("赵六")}},
    };
    const QString fixtureZcb = catalogue::pathOf(dir_, QStringLiteral("zcb"));
    // The table's bytes with all three operators, written back before each case. freshCase() would
    // not do here, as it sets up only two.
    QByteArray original;
    {
        QFile f(fixtureZcb);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        original = f.readAll();
    }
    for (const auto& c : cases) {
        {
            // The inner block matters: the file is closed, and so written out, when f goes out of
            // scope, before the deletion screen reads it.
            QFile f(fixtureZcb);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(original);
        }
        // Puts the flags back by hand, since this loop does not pass through freshCase().
        shell::session().a = granted_;
        auto* s = new shell::DeletionScreen(dir_);
        s->open();
        QPointer<QWidget> alive(s);
        test::Driver d(s);
        d.focus(QStringLiteral("adminNameBox")).type(c.admin).leave();
        // 李四 is no administrator and keeps the cursor in the name box, so his case ends without a
        // password.
        if (d.focusedName() == QStringLiteral("adminPasswordBox")) d.type(c.password).leave();
        // Only an accepted administrator reaches the target box. Leaving it ends the screen for
        // all three outcomes: himself, an unknown name, or a removal. The name 王工 is typed between
        // blanks and must still be recognised as his own.
        if (d.focusedName() == QStringLiteral("targetBox")) {
            d.type(c.target).leave();
            EXPECT_FALSE(alive) << c.what;
            expectGivenBack();
        } else {
            // After a wrong name or password the screen waits for another try, so the test has to
            // close it.
            EXPECT_TRUE(alive) << c.what;
            s->closeScreen();
        }
        EXPECT_EQ(d.messageTexts(), c.messages) << c.what;
        test::processEvents();
        // Checked in the refused cases too, where all three names must remain.
        EXPECT_EQ(names(), c.namesAfter) << c.what;
    }
}

// ------------------------------------------------------------------ organisation name, about

TEST_F(Screens, OrganisationNameIsSavedTrimmedAndAnEmptyBoxChangesNothing) {
    // Given to the session directly, as this screen is made without a folder and works on the
    // session's name.
    shell::session().vdwmc = QStringLiteral("旧单位");
    struct Case {
        QString typed;
        QString name;
        QStringList messages;
    } cases[] = {
        {QStringLiteral("   "), QStringLiteral("旧单位"), {}},
        {QStringLiteral("  第三建筑工程公司 材料科 "),
         QStringLiteral("第三建筑工程公司 材料科"),
         {QStringLiteral("修改成功！！！")}},
    };
    // The cases run in order on one session: the blank entry leaves 旧单位, which the second case
    // then finds in both boxes before replacing it.
    for (const auto& c : cases) {
        auto* s = new shell::OrgNameScreen;
        s->open();
        QPointer<QWidget> alive(s);
        test::Driver d(s);
        EXPECT_EQ(d.find<QLineEdit>(QStringLiteral("oldName"))->text(), shell::session().vdwmc);
        EXPECT_EQ(d.find<QLineEdit>(QStringLiteral("newName"))->text(), shell::session().vdwmc);
        // Enter finishes the screen. Blanks at both ends go, the one inside the name stays, and an
        // entry of blanks alone closes without a message.
        d.focus(QStringLiteral("newName")).type(c.typed).key(Qt::Key_Return);
        EXPECT_EQ(d.messageTexts(), c.messages);
        EXPECT_FALSE(alive);
        EXPECT_EQ(shell::session().vdwmc, c.name);
        expectGivenBack();
    }
    EXPECT_EQ(savedVars().vdwmc, QStringLiteral("第三建筑工程公司 材料科"));

    // A name that cannot be saved is reported as not saved, and the old one stays.
    const QString saved = shell::session().savedFile();
    // The removal must succeed because the second case saved the file. A folder is then made under
    // the same name, which cannot be opened for writing as a file, so the next save fails.
    ASSERT_TRUE(QFile::remove(saved));
    ASSERT_TRUE(QDir().mkpath(saved));
    auto* s = new shell::OrgNameScreen;
    s->open();
    test::Driver d(s);
    d.focus(QStringLiteral("newName")).type(QStringLiteral("新单位")).key(Qt::Key_Return);
    // Stops the test if the count is wrong, because the next line takes message 0.
    ASSERT_EQ(d.messageTexts().size(), 1);
    EXPECT_TRUE(d.messageTexts()[0].startsWith(QStringLiteral("单位名称未能保存")))
        << d.messageTexts()[0].toStdString();
    // The session must not run ahead of the file: after a failed save it still holds the name
    // saved before.
    EXPECT_EQ(shell::session().vdwmc, QStringLiteral("第三建筑工程公司 材料科"));
    // Takes away the folder standing where the saved file belongs.
    QDir(saved).removeRecursively();
}

// The about box names the program as its menu entry, metainfo and manual page do, with the
// version the build gives, and shows its copyright and licence.
TEST_F(Screens, AboutShowsTheNameVersionCopyrightAndLicence) {
    // The text comes from a static call, so this test needs no window.
    const QStringList lines = shell::AboutBox::lines();
    ASSERT_GE(lines.size(), 3);
    // The version is joined on by the compiler as a neighbouring string literal, so TESS_VERSION
    // has to be a quoted string.
    EXPECT_EQ(lines.front(), QStringLiteral("Tessaline V" TESS_VERSION));
    // filter() keeps the lines containing the text, so a size of 1 refuses a missing line as well
    // as a repeated one.
    EXPECT_EQ(lines.filter(QStringLiteral("版权所有 © ")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("GPL-3.0-or-later")).size(), 1) << lines.join(u'\n').toStdString();
    // No second name for the program.
    for (const QString& l : lines) EXPECT_FALSE(l.contains(QStringLiteral("系统"))) << l.toStdString();
}

TEST_F(Screens, AboutClosesOnAnyKeyOrClickAndLeavesTheMenuAlone) {
    // Three ways to close: 0 is a key, 1 a click on a line of text inside the box, 2 a double
    // click on the box itself. The click on a child matters because the child receives the mouse
    // first.
    for (int how = 0; how < 3; ++how) {
        auto* a = new shell::AboutBox;
        a->open();
        QPointer<QWidget> alive(a);
        test::Driver d(a);
        // Already compared while the box is open, because unlike the account screens it must not
        // bar the menu at all.
        EXPECT_EQ(shell::session().a, granted_);
        if (how == 0)
            QTest::keyClick(a, Qt::Key_A);
        else if (how == 1)
            QTest::mouseClick(d.find(QStringLiteral("aboutLine2")), Qt::LeftButton);
        else
            QTest::mouseDClick(a, Qt::LeftButton);
        test::processEvents();
        EXPECT_FALSE(alive) << how;
        EXPECT_EQ(shell::session().a, granted_);
    }
}

} // namespace
