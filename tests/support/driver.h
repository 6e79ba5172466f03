// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen test driver: drives real widgets of one top-level window on the offscreen
// platform, the way a clerk would.
//
//     tess::test::Driver d(screen);         // shows and activates it, records messages
//     d.focus("yearBox").type("2005").leave();
//     d.focus("monthBox").type("03").leave();
//     d.answerNext({tess::Answer::Ok});      // the next box is answered OK
//     d.click("结束");
//     EXPECT_EQ(d.messages().texts(), QStringList{...});
//
// GUI test programs need a QApplication: a test folder that drives widgets provides a
// main.cpp of one line (it takes precedence over gtest_main):
//
//     #include "support/driver.h"
//     int main(int argc, char** argv) { return tess::test::runGuiTests(argc, argv); }

#include "store/messages.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractItemView;
class QModelIndex;

namespace tess::test {

// Creates the QApplication on the offscreen platform (unless QT_QPA_PLATFORM says
// otherwise), runs every GoogleTest test and returns its result.
int runGuiTests(int argc, char** argv);

// Lets queued work run (queued focus moves, deferred messages, deleteLater).
void processEvents(int rounds = 3);

// Whether a grid cell shows its whole text, not cut off: drawn at its column's width it looks
// as the same cell drawn with room to spare (its right-hand part, for a right-aligned figure).
// False for an empty cell.
bool shownWhole(QAbstractItemView* grid, int row, int column);

class Driver {
public:
    // Shows `root` (if hidden), activates it and installs a RecordingMessages as the
    // message sink for the driver's lifetime.
    explicit Driver(QWidget* root, tess::Answer fallback = tess::Answer::Ok);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    QWidget* root() const { return root_; }
    // A descendant of the root (or any top-level window) by objectName; adds a test
    // failure and returns nullptr when there is none.
    QWidget* find(const QString& objectName) const;
    template <class T>
    T* find(const QString& objectName) const {
        return qobject_cast<T*>(find(objectName));
    }
    // Whether such a widget exists (no failure when it does not).
    bool has(const QString& objectName) const;

    // Gives the control the focus as a click would (a user move).
    Driver& focus(const QString& objectName);
    // Types into the focused widget (QTest::keyClicks); select-all first when `replace`.
    Driver& type(const QString& text, bool replace = true);
    // Presses one key in the focused widget.
    Driver& key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier);
    // Leaves the focused control with Tab.
    Driver& leave();
    // Clicks a button found by objectName, else by its text.
    Driver& click(const QString& nameOrText);
    // Chooses an entry of a combo box by its text (as the user would, emitting activated).
    Driver& choose(const QString& comboName, const QString& entryText);
    // Lets queued work run.
    Driver& settle();

    // The widget that has the focus now (after settling), and its objectName.
    QWidget* focused() const;
    QString focusedName() const;

    // --- grids (any QAbstractItemView), rows and columns as the view shows them
    QString cell(const QString& gridName, int row, int column) const;
    int rowCount(const QString& gridName) const;
    // The current cell of the grid as (row, column) on screen; (-1, -1) when none.
    std::pair<int, int> current(const QString& gridName) const;
    // Clicks a cell (making it current) / double-clicks it.
    Driver& clickCell(const QString& gridName, int row, int column);
    Driver& doubleClickCell(const QString& gridName, int row, int column);
    // A data role of a cell (e.g. Qt::BackgroundRole).
    QVariant cellData(const QString& gridName, int row, int column, int role) const;

    // --- messages
    Driver& answerNext(std::vector<tess::Answer> answers);
    // From now on each message also behaves like a real modal box: a window of its own
    // takes the activation (and with it the focus) while it shows, and the screen's window
    // is activated again only after the current event, as a window manager does.
    Driver& modalMessages();
    tess::RecordingMessages& messages() { return rec_; }
    QStringList messageTexts() const { return rec_.texts(); }

private:
    QAbstractItemView* view(const QString& name) const;
    QModelIndex index(const QString& gridName, int row, int column) const;

    QPointer<QWidget> root_;
    tess::RecordingMessages rec_;
    std::unique_ptr<tess::Messages> modal_;
    tess::Messages* previous_ = nullptr;
};

} // namespace tess::test
