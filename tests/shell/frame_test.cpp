// SPDX-License-Identifier: GPL-3.0-or-later
// The screen frame, the message boxes and the year/month boxes, driven as a user would.

#include "shell/session.h"
#include "support/driver.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/screen.h"
#include "ui/yearmonthboxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

using tess::Answer;
using tess::BoxKind;
using tess::test::Driver;

namespace {

// --- message boxes

struct BoxCase {
    BoxKind kind;
    QStringList buttons;
    QMessageBox::Icon icon;
    // Zero-based index into buttons, while the object names in the box count from 1: index 1 means
    // messageButton2.
    int defaultButton;
    Answer escape;
};

TEST(MessageBoxes, EachKindShowsItsButtonsIconAndDefault) {
    const BoxCase cases[] = {
        {BoxKind::Notice, {"取消", "重试", "继续"}, QMessageBox::NoIcon, 0, Answer::Cancel},
        {BoxKind::PlainOk, {"确定"}, QMessageBox::NoIcon, 0, Answer::Ok},
        {BoxKind::ConfirmDelete, {"确定", "取消"}, QMessageBox::Information, 1, Answer::Cancel},
        {BoxKind::YesNoDefaultNo, {"是", "否"}, QMessageBox::Question, 1, Answer::No},
        {BoxKind::OkExclamation, {"确定"}, QMessageBox::Warning, 0, Answer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The box has no parent and is never shown, so the pointer owns it and no modal loop
        // starts.
        std::unique_ptr<QMessageBox> box(tess::ui::makeMessageBox("文本", c.kind, "标题", nullptr));
        EXPECT_EQ(box->windowTitle(), "标题");
        EXPECT_EQ(box->text(), "文本");
        EXPECT_EQ(box->icon(), c.icon);
        QStringList texts;
        QAbstractButton* def = nullptr;
        // The names are tried in order until one is missing, so an extra or absent button shows up
        // in texts. For ConfirmDelete the wanted index is 1, so def is taken at i = 2, the 取消
        // button.
        for (int i = 1; auto* b = box->findChild<QAbstractButton*>(QString("messageButton%1").arg(i)); ++i) {
            texts << b->text();
            if (i - 1 == c.defaultButton) def = b;
        }
        EXPECT_EQ(texts, c.buttons);
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), def);
        EXPECT_EQ(tess::ui::boxLook(c.kind).escape, c.escape);
    }
}

// Answers the box that GuiMessages is about to show, from inside its modal loop.
void pressInNextBox(std::function<void(QMessageBox*)> act) {
    // This must be called before show(), which blocks: the zero timer fires once the box's own
    // event loop runs. The action is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return act(box);
        ADD_FAILURE() << "no message box shown";
    });
}

TEST(MessageBoxes, GuiSinkReturnsTheButtonPressed) {
    // Null selects the real boxes, whatever an earlier test may have installed.
    tess::ui::setMessages(nullptr);
    pressInNextBox([](QMessageBox* box) { box->findChild<QAbstractButton*>("messageButton1")->click(); });
    EXPECT_EQ(tess::ui::messages().show("确定吗！", BoxKind::ConfirmDelete), Answer::Ok);

    // The second button of a Notice is 重试, hence the answer Retry.
    pressInNextBox([](QMessageBox* box) { box->findChild<QAbstractButton*>("messageButton2")->click(); });
    EXPECT_EQ(tess::ui::messages().show("x", BoxKind::Notice), Answer::Retry);

    // Esc on a Yes/No question is No; on a deletion question, Cancel.
    pressInNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(tess::ui::messages().show("增加吗？", BoxKind::YesNoDefaultNo), Answer::No);
    pressInNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(tess::ui::messages().show("确定吗！", BoxKind::ConfirmDelete), Answer::Cancel);
}

TEST(MessageBoxes, RecordingSinkReplacesTheBoxes) {
    tess::RecordingMessages rec;
    rec.script({Answer::Yes});
    tess::ui::setMessages(&rec);
    EXPECT_EQ(tess::ui::say("问", BoxKind::YesNoDefaultNo), Answer::Yes);
    // The sink is a local object, so it is taken out before the test can end. It also precedes the
    // ASSERT below, which would return early and leave a dangling pointer behind.
    tess::ui::setMessages(nullptr);
    ASSERT_EQ(rec.entries.size(), 1u);
    // No title was passed to say(), so this is the one it supplies itself.
    EXPECT_EQ(rec.entries[0].title, "提示信息");
    EXPECT_EQ(rec.entries[0].kind, BoxKind::YesNoDefaultNo);
}

// --- screen frame

class ProbeScreen : public tess::ui::Screen {
public:
    // The base constructor runs before this body, so the copy taken here shows what the base has
    // already done to the session. A lock set only in open() would come too late and fail the
    // test.
    explicit ProbeScreen(int* tablesClosed) : Screen("材料编号"), tablesClosed_(tablesClosed) {
        // What the globals look like while the subclass builds its controls.
        lockedWhileBuilding = tess::shell::session().a;
        auto* lay = new QVBoxLayout(this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName("edit");
        lay->addWidget(edit);
        resize(300, 200);
    }
    std::array<bool, 12> lockedWhileBuilding{};

protected:
    // Counts through a pointer to the test's own variable, because the screen is already deleted
    // when the test reads the number.
    void closeTables() override { ++*tablesClosed_; }

private:
    int* tablesClosed_;
};

// Each number is used directly as an index, so only 0 to 10 fit the array. {1, 3, 10} sets
// rights[1], rights[3] and rights[10] and leaves the rest false.
void loginWithRights(std::initializer_list<int> granted) {
    std::array<bool, 11> rights{};
    for (int r : granted) rights[r] = true;
    tess::shell::session().grant(rights);
    // Index 11 lies outside the eleven entries handed to grant(), so it is set separately.
    tess::shell::session().a[11] = false;
}

TEST(ScreenFrame, LocksWhileOpenAndGivesBackTheOperatorsRights) {
    loginWithRights({1, 3, 10});
    // Taken before the screen is constructed, since the constructor already changes the flags.
    const auto before = tess::shell::session().a;
    int closedTables = 0;
    auto* s = new ProbeScreen(&closedTables);
    for (int i = 1; i <= 11; ++i) EXPECT_TRUE(s->lockedWhileBuilding[i]) << i;

    // Turns null when the screen is deleted, which lets the test check the deletion without
    // touching the raw pointer.
    QPointer<ProbeScreen> alive(s);
    QSignalSpy closed(s, &tess::ui::Screen::closed);
    s->open();
    tess::test::processEvents();
    // The window's own close is refused: only the screen's ways out close it.
    EXPECT_FALSE(s->close());
    tess::test::processEvents();
    // A fatal check, because the next step calls through s.
    ASSERT_TRUE(alive);

    s->closeScreen();
    tess::test::processEvents();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(closedTables, 1);
    EXPECT_FALSE(alive);
    // The whole array is compared, so a flag released without a matching right fails as surely as
    // one left locked.
    EXPECT_EQ(tess::shell::session().a, before);
    EXPECT_FALSE(tess::shell::session().a[11]);
}

TEST(ScreenFrame, EnterOnAFocusedButtonPressesIt) {
    loginWithRights({1});
    int closedTables = 0;
    auto* s = new ProbeScreen(&closedTables);
    auto* b = new QPushButton(QStringLiteral("预览"), s);
    b->setObjectName("previewButton");
    s->layout()->addWidget(b);
    int pressed = 0;
    QObject::connect(b, &QPushButton::clicked, [&] { ++pressed; });
    s->open();
    Driver d(s);
    // Qt tells the main Return key from the keypad's Enter, so both are tried. The second press
    // does not set the focus again and so relies on the button still having it.
    d.focus("previewButton").key(Qt::Key_Return);
    d.key(Qt::Key_Enter);
    EXPECT_EQ(pressed, 2);
    d.focus("edit").key(Qt::Key_Return); // not on a button: nothing pressed
    EXPECT_EQ(pressed, 2);
    // The session is shared by the whole test program, so the screen is closed to keep its lock
    // from reaching the next test.
    s->closeScreen();
    tess::test::processEvents();
}

TEST(ScreenFrame, OpensCentredInTheHostWithoutWindowControls) {
    loginWithRights({2});
    QMdiArea area;
    area.resize(1000, 800);
    area.show();
    // The host is static and outlives this test, while area is a local object. It has to be reset
    // at the end, or later screens would open in a destroyed area.
    tess::ui::Screen::setHost(&area);
    int closedTables = 0;
    auto* s = new ProbeScreen(&closedTables);
    s->open();
    tess::test::processEvents();
    QMdiSubWindow* sub = s->subWindow();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), "材料编号");
    EXPECT_GE(s->width(), 300); // the size the screen chose is kept
    EXPECT_GE(s->height(), 200);
    const Qt::WindowFlags f = sub->windowFlags();
    EXPECT_FALSE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    // A sub-window's geometry is relative to the area's viewport, so the two centres can be
    // compared directly. Two pixels are allowed for integer rounding: a span of 1000 pixels
    // starting at 0 has its centre at 499.
    const QPoint centre = sub->geometry().center();
    const QPoint room = area.viewport()->rect().center();
    EXPECT_LE(std::abs(centre.x() - room.x()), 2);
    EXPECT_LE(std::abs(centre.y() - room.y()), 2);

    // Ctrl+F4 or the window manager: refused.
    EXPECT_FALSE(sub->close());
    // The frame must go away together with the screen, not stay behind as an empty sub-window.
    QPointer<QMdiSubWindow> subAlive(sub);
    s->closeScreen();
    tess::test::processEvents();
    EXPECT_FALSE(subAlive);
    EXPECT_TRUE(area.subWindowList().isEmpty());
    EXPECT_FALSE(tess::shell::session().a[2]);
    tess::ui::Screen::setHost(nullptr);
}

// --- year and month boxes

class YearMonth : public ::testing::Test {
protected:
    // The session outlives each test, so the period is cleared and the folder replaced before any
    // boxes are built.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tess::shell::session().appDir = tess::AppDir(dir.path());
        tess::shell::session().vnf.clear();
        tess::shell::session().vyf.clear();
    }
    // A window with the boxes and one box after them, so Tab has somewhere to go.
    void build() {
        // May be called again within a test: the old window is deleted with its children, and
        // boxes and next then point into the new one. The spies are replaced too, so their counts
        // start from zero.
        form = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(form.get());
        boxes = new tess::ui::YearMonthBoxes(form.get());
        next = new QLineEdit(form.get());
        next->setObjectName("next");
        lay->addWidget(boxes);
        lay->addWidget(next);
        accepted = std::make_unique<QSignalSpy>(boxes, &tess::ui::YearMonthBoxes::periodAccepted);
        escapes = std::make_unique<QSignalSpy>(boxes, &tess::ui::YearMonthBoxes::escapePressed);
    }
    // What the saved file holds, read back into fresh globals.
    std::pair<QString, QString> saved() {
        // A separate Session keeps the check on the file: a value that only reached the globals
        // would not be found here.
        tess::shell::Session g;
        g.appDir = tess::AppDir(dir.path());
        EXPECT_TRUE(g.restoreVars());
        return {g.vnf, g.vyf};
    }

    // Declared before form and so destroyed after it, which keeps the folder in place as long as
    // the boxes that save into it.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> form;
    tess::ui::YearMonthBoxes* boxes = nullptr;
    QLineEdit* next = nullptr;
    std::unique_ptr<QSignalSpy> accepted, escapes;
};

TEST_F(YearMonth, ShowTheSavedPeriodAndKeepTheMonthAsTyped) {
    tess::shell::session().vnf = "2004";
    tess::shell::session().vyf = "11";
    ASSERT_TRUE(tess::shell::session().saveVars());
    // Spoiled after saving, so the boxes can show 2004 and 11 only by reading the file.
    tess::shell::session().vnf = tess::shell::session().vyf = "stale";
    build();
    Driver d(form.get());
    EXPECT_EQ(d.find<QLineEdit>("yearBox")->text(), "2004");
    EXPECT_EQ(d.find<QLineEdit>("monthBox")->text(), "11");
    EXPECT_EQ(d.find<QLineEdit>("yearBox")->maxLength(), 4);
    EXPECT_EQ(d.find<QLineEdit>("monthBox")->maxLength(), 2);

    d.focus("yearBox").type("2005").leave();
    // The year is already saved on leaving its box, before any month has been typed.
    EXPECT_EQ(saved().first, "2005");
    EXPECT_EQ(d.focusedName(), "monthBox");
    d.type("03").leave();
    EXPECT_EQ(tess::shell::session().vyf, "03");
    EXPECT_EQ(saved(), (std::pair<QString, QString>("2005", "03")));
    ASSERT_EQ(accepted->count(), 1);
    // The text keeps its leading zero, but the signal carries numbers: "03" arrives as month 3.
    EXPECT_EQ(accepted->at(0).at(0).value<tess::Period>(), (tess::Period{2005, 3}));
    EXPECT_EQ(d.focusedName(), "next");

    // The next screen's boxes show the month as typed.
    build();
    EXPECT_EQ(boxes->monthBox()->text(), "03");
}

TEST_F(YearMonth, YearBelow2000KeepsTheCursorOutOfTheMonthBox) {
    build();
    Driver d(form.get());
    d.focus("yearBox").type("1999").leave();
    EXPECT_EQ(d.focusedName(), "yearBox");
    // The refused year is saved all the same: 1999 is below 2000, so only the move to the month
    // box is denied.
    EXPECT_EQ(saved().first, "1999");
    // Four characters already fill the box, so this passes only if 2000 replaces 1999 instead of
    // being added to it.
    d.type("2000").leave();
    EXPECT_EQ(d.focusedName(), "monthBox");
    // A click straight into the month box is refused the same way.
    d.focus("yearBox").type("199").focus("monthBox");
    EXPECT_EQ(d.focusedName(), "yearBox");
}

TEST_F(YearMonth, InvalidMonthSendsTheCursorBackAndDoesNothingElse) {
    // Letters never get into the box: "ab" leaves it empty.
    for (const auto& [month, kept] : {std::pair<QString, QString>{"13", "13"}, {"0", "0"}, {"", ""}, {"ab", ""}}) {
        SCOPED_TRACE(month.toStdString());
        build();
        Driver d(form.get());
        // A valid year is needed to reach the month box at all; otherwise the year check would
        // send the cursor back and hide the month's own.
        d.focus("yearBox").type("2006").leave();
        d.type(month).leave();
        EXPECT_EQ(d.focusedName(), "yearBox");
        EXPECT_EQ(accepted->count(), 0);
        // The passes share one folder, so the empty month of the third must really overwrite the
        // "0" saved by the second.
        EXPECT_EQ(saved().second, kept); // saved before the test
    }
}

TEST_F(YearMonth, EnterMovesOnAndEscEndsTheScreen) {
    build();
    Driver d(form.get());
    d.focus("yearBox").type("2007").key(Qt::Key_Return);
    EXPECT_EQ(d.focusedName(), "monthBox");
    EXPECT_EQ(saved().first, "2007");
    d.type("1").key(Qt::Key_Enter);
    // Exactly one: Enter also moves the cursor out of the box, and that must not accept the period
    // a second time.
    EXPECT_EQ(accepted->count(), 1);
    EXPECT_EQ(d.focusedName(), "next");

    d.focus("monthBox").key(Qt::Key_Escape);
    d.focus("yearBox").key(Qt::Key_Escape);
    // Nothing is connected to close this window, so both boxes can report Esc in turn.
    EXPECT_EQ(escapes->count(), 2);
}

TEST_F(YearMonth, EscGivesUpWhatWasTypedInsteadOfSavingIt) {
    // As on a screen: the boxes in a sub-window of the main window's area, with another
    // window beside it; Esc ends the screen, and closing it moves the cursor on.
    QMdiArea area;
    area.resize(800, 600);
    auto* other = new QLineEdit;
    area.addSubWindow(other)->show();
    build();
    // The sub-window takes over the form, so the unique_ptr must let go of it or it would be
    // deleted twice. From here on form is null, which is why the driver below searches from the
    // area.
    QMdiSubWindow* sub = area.addSubWindow(form.release());
    QObject::connect(boxes, &tess::ui::YearMonthBoxes::escapePressed, sub, [sub] { sub->close(); });
    sub->show();
    area.show();
    area.setActiveSubWindow(sub);
    Driver d(&area);
    d.focus("yearBox").type("2007").key(Qt::Key_Return);
    d.type("3").leave();
    // Sets the known state that Esc must preserve.
    ASSERT_EQ(saved(), (std::pair<QString, QString>("2007", "3")));
    // Closing moves the cursor out of the year box, which ordinarily saves its text. Here 1998
    // must be dropped and 2007 stay in the file.
    d.focus("yearBox").type("1998").key(Qt::Key_Escape);
    EXPECT_EQ(saved(), (std::pair<QString, QString>("2007", "3")));
}

} // namespace
