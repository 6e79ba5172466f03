// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's gates as the user meets them: before login, after login with some rights,
// while a screen is open and after it closed.

#include "fixture.h"
#include "shell/session.h"

#include "shell/loginscreen.h"
#include "shell/mainwindow.h"
#include "shell/menu.h"
#include "shell/startup.h"
#include "support/driver.h"
#include "ui/keys.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <set>

using namespace tess;
namespace acc = tess::shell::accounts;

namespace {

// The captions of pads 11 and 12, the two that are usable without a login.
const QString kHelp = QStringLiteral("系统帮助");
const QString kExit = QStringLiteral("退出系统");

class Gates : public tess::testing::ShellFixture {
protected:
    // The base goes first because the window needs the folder it creates. The refresh comes last
    // because the pads keep showing the state of the flags at the last look, not the current one.
    void SetUp() override {
        ShellFixture::SetUp();
        main_ = std::make_unique<shell::MainWindow>(dir_);
        shell::registerShellBars(dir_);
        main_->resize(1000, 700);
        main_->show();
        shell::session().lockForLogin();
        main_->refreshGates();
    }
    // Some tests end with a screen still open, so these are closed while the main window exists,
    // and their pending events run before it is destroyed.
    void TearDown() override {
        for (auto* s : main_->area()->findChildren<ui::Screen*>()) s->closeScreen();
        test::processEvents();
        main_.reset();
    }

    // Logs in through the login screen as the user would.
    void logIn(const QString& name, const QString& password) {
        auto* login = new shell::LoginScreen(dir_, main_.get());
        login->open();
        test::Driver d(login);
        d.choose(QStringLiteral("operatorList"), name);
        d.type(password).key(Qt::Key_Return);
        // Any message means the login was refused. A failed ASSERT leaves only this helper, so the
        // calling test carries on and its own checks fail as well.
        ASSERT_TRUE(d.messageTexts().isEmpty()) << d.messageTexts().join(u'|').toStdString();
    }

    std::unique_ptr<shell::MainWindow> main_;
};

TEST_F(Gates, BeforeLoginAndAfterClosingTheLoginScreenOnlyHelpAndExit) {
    EXPECT_EQ(main_->usablePads(), (QStringList{kHelp, kExit}));
    addOperator(QStringLiteral("李四"), QStringLiteral("pw"), QString(), {1, 2});
    auto* login = new shell::LoginScreen(dir_, main_.get());
    login->open();
    QPointer<QWidget> alive(login);
    // Closed without choosing an operator. One with rights 1 and 2 is registered by now, so a
    // login granted by mistake would show up as extra pads.
    login->close();
    test::processEvents();
    EXPECT_FALSE(alive);
    EXPECT_EQ(main_->usablePads(), (QStringList{kHelp, kExit}));
}

TEST_F(Gates, LoginOpensExactlyThePadsOfTheRights) {
    struct Case {
        std::initializer_list<int> rights;
        QStringList pads;
    } cases[] = {
        {{3}, {QStringLiteral("查询处理"), kHelp, kExit}},
        {{6}, {QStringLiteral("货款管理"), kHelp, kExit}},
        {{1, 10}, {QStringLiteral("输入料单"), QStringLiteral("操作管理"), kHelp, kExit}},
        {{}, {kHelp, kExit}},
    };
    int k = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("操作员%1").arg(++k);
        // Stored hashed here, while other tests store the password as plain text; the login
        // accepts both.
        addOperator(name, acc::hashPassword(QStringLiteral("pw")), QString(), c.rights);
        // Locks again between passes, so the pads of the previous operator cannot count towards
        // this one.
        shell::session().lockForLogin();
        logIn(name, QStringLiteral("pw"));
        EXPECT_EQ(main_->usablePads(), c.pads) << name.toStdString();
        // The two arrays must agree at indexes 1 to 10; the others are not compared.
        for (int n = 1; n <= 10; ++n) EXPECT_EQ(shell::session().b[n], shell::session().a[n]) << n;
    }
}

TEST_F(Gates, AnOpenScreenLocksAllButHelpAndClosingGivesTheRightsBack) {
    addOperator(QStringLiteral("王工"), QStringLiteral("pw"), QStringLiteral("A"), {3, 4});
    logIn(QStringLiteral("王工"), QStringLiteral("pw"));
    const QStringList granted = {QStringLiteral("查询处理"), QStringLiteral("系统设置"), kHelp, kExit};
    ASSERT_EQ(main_->usablePads(), granted);

    main_->bar(QStringLiteral("shell.orgName"))->trigger();
    test::processEvents();
    auto screens = main_->area()->findChildren<ui::Screen*>();
    // Fatal, because first() below needs an element.
    ASSERT_EQ(screens.size(), 1);
    // Even the exit pad is unusable while a screen is open.
    EXPECT_EQ(main_->usablePads(), QStringList{kHelp});

    test::Driver d(screens.first());
    d.focus(QStringLiteral("newName")).type(QString()).leave(); // an empty name just closes
    EXPECT_TRUE(main_->area()->findChildren<ui::Screen*>().isEmpty());
    EXPECT_EQ(main_->usablePads(), granted);
}

// A bar triggered without its drop-down (the accessibility interface, a script) still asks
// its pad: a second screen never opens over an open one, and the first keeps the menu locked.
TEST_F(Gates, ABarTriggeredBehindTheMenusBackChecksItsPadsGate) {
    addOperator(QStringLiteral("王工"), QStringLiteral("pw"), QStringLiteral("A"), {4, 10});
    logIn(QStringLiteral("王工"), QStringLiteral("pw"));
    main_->bar(QStringLiteral("shell.orgName"))->trigger();
    test::processEvents();
    ASSERT_EQ(main_->area()->findChildren<ui::Screen*>().size(), 1);
    // The operator does hold right 10, so only the open screen can be what stops this bar.
    main_->bar(QStringLiteral("shell.register"))->trigger(); // pad 10, locked by the open screen
    main_->bar(QStringLiteral("shell.orgName"))->trigger();
    // Lets a wrongly opened second screen appear before the count is taken.
    test::processEvents();
    EXPECT_EQ(main_->area()->findChildren<ui::Screen*>().size(), 1);
    EXPECT_EQ(main_->usablePads(), QStringList{kHelp});
    EXPECT_TRUE(main_->bar(QStringLiteral("shell.help"))->isEnabled()) << "help is never gated";
}

// Alt+letter opens each pad, a digit or letter each bar of an open drop-down: one key per
// pad, one per bar of a list, and no pad takes a letter the screens' buttons use.
TEST_F(Gates, PadsAndBarsShowTheirKeysAndHelpShowsF1) {
    std::set<QChar> pads;
    for (const shell::PadDef& p : shell::mainMenu()) {
        const QString text = main_->pad(p.number)->text();
        ASSERT_TRUE(text.startsWith(p.caption + QStringLiteral("(&"))) << text.toStdString();
        // Skips the caption and the two characters "(&": after a caption of four characters the
        // key is at index 6.
        const QChar key = text.at(p.caption.size() + 2);
        EXPECT_FALSE(ui::buttonLetters().contains(key)) << text.toStdString();
        // insert() reports false for a letter already in the set, which is how a duplicate is
        // caught.
        EXPECT_TRUE(pads.insert(key).second) << text.toStdString();
    }
    for (QMenu* m : main_->findChildren<QMenu*>()) {
        // A new set for each drop-down, as the same key may be used again in another list.
        std::set<QChar> keys;
        for (QAction* a : m->actions()) {
            const int at = a->text().indexOf(QLatin1String("(&"));
            // Without a key indexOf() gives -1, and the next line would then take the character at
            // index 1 for one.
            ASSERT_GE(at, 0) << a->text().toStdString();
            EXPECT_TRUE(keys.insert(a->text().at(at + 2)).second) << a->text().toStdString();
        }
    }
    EXPECT_EQ(main_->bar(QStringLiteral("shell.help"))->text(), QStringLiteral("使用说明(&1)\tF1"));
}

TEST_F(Gates, TheFlagsAreLookedAtWhenTheMenuIsUsed) {
    // A flag changed behind the menu's back takes effect the moment the menu is touched.
    ASSERT_FALSE(main_->pad(5)->isEnabled());
    // Set directly, without a refresh, so the pad is expected to stay disabled until the mouse
    // reaches the bar.
    shell::session().a[5] = false;
    EXPECT_FALSE(main_->pad(5)->isEnabled());
    QMenuBar* bar = main_->menuBar();
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent() delivers the event before it returns, so the pad can be checked at once.
    QApplication::sendEvent(bar, &move);
    EXPECT_TRUE(main_->pad(5)->isEnabled());

    // Flag and pad numbers part here: index 11 governs the exit pad, number 12, while help at
    // number 11 has no flag.
    shell::session().a[11] = true;
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_FALSE(main_->pad(12)->isEnabled());
    EXPECT_TRUE(main_->pad(11)->isEnabled()); // help is never gated
}

TEST_F(Gates, BarsWithoutAScreenStayInTheMenuDisabled) {
    // Gives each menu the signal it gets just before opening, without popping it up.
    for (QMenu* m : main_->findChildren<QMenu*>()) emit m->aboutToShow();
    int withAction = 0;
    for (const QString& id : shell::barIds()) {
        QAction* a = main_->bar(id);
        ASSERT_NE(a, nullptr) << id.toStdString();
        // Nobody is logged in here, yet a bar's state depends only on whether it has an action.
        // The operator's rights are checked at the pad instead.
        EXPECT_EQ(a->isEnabled(), shell::hasAction(id)) << id.toStdString();
        withAction += shell::hasAction(id);
    }
    // A lower bound, so giving further bars an action does not break the test.
    EXPECT_GE(withAction, 6); // help, about, organisation name, the three account screens
    EXPECT_TRUE(main_->bar(QStringLiteral("shell.register"))->isEnabled());
}

TEST_F(Gates, OnlyTheExitPadEndsTheProgramAndOnlyWhenUsable) {
    int exits = 0;
    QObject::connect(main_.get(), &shell::MainWindow::exitChosen, [&] { ++exits; });
    EXPECT_FALSE(main_->close());  // its own close control does nothing
    shell::session().a[11] = true; // a screen opened since the menu was last looked at
    // The pad still looks usable from the last refresh, so the trigger itself has to consult the
    // flag.
    main_->pad(12)->trigger();
    EXPECT_EQ(exits, 0);
    shell::session().a[11] = false;
    // Needed because the refused trigger may have left the pad disabled, and Qt ignores trigger()
    // on a disabled action.
    main_->refreshGates();
    main_->pad(12)->trigger();
    EXPECT_EQ(exits, 1);
}

TEST(Translation, StandardDialogButtonsReadInChinese) {
    // Comes before the box is built, so that its buttons are created with the translated texts.
    ASSERT_TRUE(shell::installChineseTranslation());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // The ampersand has to go first: 是(&Y) becomes 是(Y), and only then does "(Y)" match and leave
    // 是.
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&').remove(QStringLiteral("(Y)")),
              QStringLiteral("是"));
}

// The type decides, not the order of creation or the letter case: 27.Bmp wins although it is
// written last. The name must be 27 as well, so 28.bmp loses to 27.gif.
TEST(Background, FirstOfBmpJpgGifInTheFolder) {
    struct Case {
        QStringList files;
        QString chosen;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("27.gif"), QStringLiteral("27.JPG")}, QStringLiteral("27.JPG")},
        {{QStringLiteral("27.gif"), QStringLiteral("27.jpg"), QStringLiteral("27.Bmp")}, QStringLiteral("27.Bmp")},
        {{QStringLiteral("27.gif"), QStringLiteral("28.bmp")}, QStringLiteral("27.gif")},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        for (const QString& f : c.files) {
            QImage img(8, 8, QImage::Format_RGB32);
            img.fill(Qt::darkCyan);
            // The picture's content tells its kind; only the names are in question here.
            ASSERT_TRUE(img.save(QDir(tmp.path()).filePath(f), "PNG"));
        }
        const QString found = shell::MainWindow::findBackground(AppDir(tmp.path()));
        // With no picture the path is empty and so is its file name, which matches the empty
        // expectation of the first case.
        EXPECT_EQ(QFileInfo(found).fileName(), c.chosen) << c.files.join(u',').toStdString();
        if (!c.chosen.isEmpty()) {
            shell::MainWindow w{AppDir(tmp.path())};
            EXPECT_EQ(w.backgroundFile(), found);
            // A texture brush shows that the picture was really loaded, which the file name alone
            // would not prove.
            EXPECT_EQ(w.area()->background().style(), Qt::TexturePattern);
        }
    }
}

} // namespace
