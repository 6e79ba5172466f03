// SPDX-License-Identifier: GPL-3.0-or-later
// Every screen the menu opens, reached by keyboard alone: each button has an Alt+letter of
// its own (none a menu pad's), Ctrl+Tab takes the cursor out of a grid, the letter presses
// its button.

#include "shell/fixture.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/driver.h"
#include "support/seams.h"
#include "ui/keys.h"
#include "ui/messageboxes.h"
#include "ui/screen.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <set>

using namespace tess;

namespace {

// Opens the screens the menu can create, through the shell's own factories, and checks that they
// can be worked without a mouse. SetUp registers the bars and fills the session before a screen is
// made, and puts a recorder in place of the message boxes. forEachScreen carries the first two
// tests: it opens one screen at a time, runs the given check on it if it stayed open, and closes
// it before the next. The last test follows a single Alt+letter press through to the closed
// screen.
class EveryScreen : public tess::testing::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ui::Screen::setHost(nullptr);
        shell::registerShellBars(dir_);
        shell::session().vnf = QStringLiteral("2025");
        shell::session().vyf = QStringLiteral("3");
        shell::session().saveVars();
        test::replaceForTest(ui::setMessages, &quiet_);
    }

    // The screens of every bar that opens one; each is opened, handed to `check`, closed.
    template <class Fn>
    void forEachScreen(Fn check) {
        int seen = 0;
        for (const QString& id : shell::barIds()) {
            const shell::ScreenFactory make = shell::screenFactory(id);
            // A bar without a factory, or whose factory returns nothing, opens no screen and is
            // passed over.
            if (!make) continue;
            // A screen may be deleted while events run. The QPointer then turns null, which is why
            // s is tested again before each later use.
            QPointer<ui::Screen> s = make();
            if (!s) continue;
            s->open();
            test::processEvents();
            if (s && !s->isClosing()) {
                ++seen;
                check(id, s.data());
            }
            if (s) s->closeScreen();
            // Lets events posted by the closing run before the next screen opens.
            test::processEvents();
        }
        // Without this floor the tests would pass on an empty menu, having checked nothing.
        EXPECT_GE(seen, 30) << "the menu's screens";
    }

    // Walks up the parents of w, leaving out w itself and top. True for widgets inside an item
    // view or a calendar, such as the calendar's own month buttons, which the tests then skip.
    static bool inOwnKeys(const QWidget* w, const QWidget* top) {
        for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QCalendarWidget*>(p)) return true;
        return false;
    }

    RecordingMessages quiet_;
};

// letters is new for each screen, so two screens may use the same letter; within one screen,
// buttons and labels share the set.
TEST_F(EveryScreen, EachButtonShowsAnAltLetterOfItsOwnThatNoMenuPadUses) {
    forEachScreen([](const QString& id, ui::Screen* s) {
        std::set<QChar> letters;
        for (QPushButton* b : s->findChildren<QPushButton*>()) {
            if (inOwnKeys(b, s)) continue;
            const QString text = b->text();
            bool words = false;
            for (QChar c : text) words = words || c.isLetter();
            if (!words) continue; // ".." opens from its box
            // For "结束(&E)" at is 2: the two characters before it are the caption, and the letter
            // stands at 4.
            const int at = text.indexOf(QLatin1String("(&"));
            // Returns from the lambda only, so the walk goes on with the next screen.
            ASSERT_GE(at, 0) << id.toStdString() << ": " << text.toStdString();
            EXPECT_EQ(ui::plainCaption(text), text.left(at)) << "the caption stays as it was";
            const QChar key = text.at(at + 2);
            EXPECT_TRUE(ui::buttonLetters().contains(key)) << id.toStdString() << ": " << text.toStdString();
            EXPECT_TRUE(letters.insert(key).second)
                << id.toStdString() << ": " << text.toStdString() << " shares its letter";
        }
        // A label's letter (the search box's "查找(&F)") is no button's either.
        for (QLabel* l : s->findChildren<QLabel*>()) {
            const int at = l->text().indexOf(QLatin1String("(&"));
            // Qt gives a label's letter a shortcut only when the label has a buddy to pass the
            // focus to.
            if (at < 0 || !l->buddy()) continue;
            EXPECT_TRUE(letters.insert(l->text().at(at + 2)).second)
                << id.toStdString() << ": " << l->text().toStdString();
        }
    });
}

TEST_F(EveryScreen, CtrlTabTakesTheCursorOutOfEachGridAndCtrlShiftTabBack) {
    int grids = 0;
    forEachScreen([&](const QString& id, ui::Screen* s) {
        for (QAbstractItemView* g : s->findChildren<QAbstractItemView*>()) {
            // Leaves out views placed directly inside another view, and grids that are hidden,
            // disabled or in another window, since those cannot take the cursor here.
            if (inOwnKeys(g, s) || qobject_cast<QAbstractItemView*>(g->parentWidget()) || !g->isVisible() ||
                !g->isEnabled() || g->window() != s->window())
                continue;
            ++grids;
            // Each direction starts again from the grid, so the second press does not depend on
            // where the first one led.
            for (const bool forward : {true, false}) {
                g->setFocus(Qt::MouseFocusReason);
                test::processEvents();
                ASSERT_TRUE(g->hasFocus()) << id.toStdString();
                // Qt reports Shift+Tab as Key_Backtab, so the way back is sent as that key with
                // both modifiers.
                QTest::keyClick(g, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
                test::processEvents();
                QWidget* now = QApplication::focusWidget();
                // Focus on a child of the grid, such as a cell editor, does not count as having
                // left it, nor does focus outside the screen.
                EXPECT_TRUE(now && now != g && !g->isAncestorOf(now) && s->isAncestorOf(now))
                    << id.toStdString() << (forward ? " Ctrl+Tab" : " Ctrl+Shift+Tab") << " left the cursor on "
                    << (now ? now->objectName().toStdString() : "nothing");
                // Leaving a grid may close the screen; its remaining grids are then not touched.
                if (s->isClosing()) return;
            }
        }
    });
    EXPECT_GE(grids, 15);
}

TEST_F(EveryScreen, TheLetterPressesItsButton) {
    // The material codes screen: Alt+E is its 结束, and the screen goes.
    QPointer<ui::Screen> s = shell::screenFactory(QStringLiteral("master.materials"))();
    ASSERT_TRUE(s);
    s->open();
    test::Driver d(s);
    auto* end = d.find<QPushButton>(QStringLiteral("endButton"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->text(), QStringLiteral("结束(&E)"));
    // Sent to the focused widget and not to the button, so the press has to find its button
    // through the shortcut.
    QTest::keyClick(d.focused(), Qt::Key_E, Qt::AltModifier);
    QTest::qWait(250); // a shortcut presses its button visibly first
    test::processEvents();
    // Null only once the screen object is deleted; a merely hidden screen would fail here.
    EXPECT_FALSE(s);
    EXPECT_EQ(d.messages().statuses, QStringList{QStringLiteral("材料编号：保存了 0 行")});
}

} // namespace
