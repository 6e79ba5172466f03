// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/driver.h"

#include "ui/messageboxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRegularExpression>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

namespace tess::test {

int runGuiTests(int argc, char** argv) {
    // The platform plugin is picked while QApplication is constructed, so this has to be set
    // before that; a value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Screens write into the user's folders (exported workbooks in Documents, remembered
    // settings): a test run gets folders of its own, gone when it ends.
    QTemporaryDir home;
    // The variables are set before QApplication exists, so what it reads at start already points
    // to the new folder. `home` is declared before `app` and so destroyed after it: the folder is
    // still there while the application shuts down.
    if (home.isValid()) {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral(".local/share")).toUtf8());
    }
    // QApplication takes argc by reference and removes the options it knows, so GoogleTest below
    // parses only what is left.
    QApplication app(argc, argv);
    // As the program itself does at start, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    ::testing::InitGoogleTest(&argc, argv);
    // A message box no test expected would wait for a click for ever: after a long while it
    // fails the test with its text, and is closed so the run goes on.
    QTimer watchdog;
    // A QPointer turns null when the dialog is deleted, so a later dialog at the same address is
    // not taken for the old one.
    QPointer<QWidget> seen;
    int ticks = 0;
    // A blocking exec() runs an event loop of its own, in which this timer still fires; that is
    // how a box can be ended while the test that opened it is stuck.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal != seen) {
            seen = modal;
            ticks = 0;
            return;
        }
        // The tick that first sees a dialog sets the count to 0; the 60th tick in a row after it
        // acts, so 60 × 500 ms = 30 s later. Another dialog, or none, in between starts the count
        // again.
        if (++ticks < 60) return;
        QString text = modal->windowTitle();
        for (const QLabel* l : modal->findChildren<QLabel*>()) text += QLatin1Char(' ') + l->text();
        ADD_FAILURE() << "a dialog no test answered stayed open: " << text.toStdString();
        modal->close();
        // A dialog may refuse the close event, as a QMessageBox without an escape button does;
        // reject() does not depend on that event.
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        // If the dialog is still open after this, the next tick counts it as new and it gets
        // another full wait.
        seen = nullptr;
    });
    watchdog.start(500);
    return RUN_ALL_TESTS();
}

bool shownWhole(QAbstractItemView* g, int row, int c) {
    auto* table = qobject_cast<QTableView*>(g);
    if (!table) return false;
    const QModelIndex i = g->model()->index(row, c);
    // The grid line takes one pixel of the cell: a column 80 wide with the grid shown leaves w =
    // 79.
    const int w = table->columnWidth(c) - (table->showGrid() ? 1 : 0), h = table->rowHeight(row) - 1, extra = 300;
    // Right-aligned text moves right with the added room, so the matching part of the wide picture
    // starts at 300: with w = 79 it is pixels 300 to 378 of 379. Other cells are compared from 0.
    const int from = i.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight ? extra : 0;
    // Paints through the view's own delegate with its font and elide mode, so text is shortened
    // here as it is on screen. Both pictures share every setting but the width, which leaves the
    // width as the only cause of a difference.
    auto draw = [&](int width) {
        QImage img(width, h, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.initFrom(g);
        opt.font = g->font();
        opt.rect = QRect(0, 0, width, h);
        opt.textElideMode = g->textElideMode();
        opt.features = QStyleOptionViewItem::HasDisplay;
        g->itemDelegateForIndex(i)->paint(&p, opt, i);
        return img;
    };
    // The empty test comes first, since two blank pictures would be equal. After that one
    // differing pixel, from an ellipsis or a clipped character, is enough for false.
    return !i.data().toString().isEmpty() && draw(w) == draw(w + extra).copy(from, 0, w, h);
}

void processEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        // processEvents() leaves out deleteLater() requests made at the current loop level, so
        // they are sent by hand. Several rounds are needed because work done in one may queue more
        // for the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents);
    }
}

Driver::Driver(QWidget* root, tess::Answer fallback) : root_(root), rec_(fallback) {
    // The old sink is remembered before it is replaced, and the recorder is in place before the
    // window shows, so messages raised while the screen opens are recorded too.
    previous_ = &tess::ui::messages();
    tess::ui::setMessages(&rec_);
    if (root_) {
        QWidget* win = root_->window();
        if (!win->isVisible()) win->show();
        // activateWindow() only asks the window system, while setActiveWindow() tells Qt directly;
        // without an active window QApplication::focusWidget() has nothing to return.
        win->activateWindow();
        QApplication::setActiveWindow(win);
        (void)QTest::qWaitForWindowActive(win, 1000);
    }
    processEvents();
}

Driver::~Driver() {
    // Queued work runs while this driver's sink is still installed, so late messages reach its
    // recorder and not the sink that was there before.
    processEvents();
    // Another driver may have taken over meanwhile; only our own sink is handed back.
    if (&tess::ui::messages() == &rec_ || (modal_ && &tess::ui::messages() == modal_.get()))
        tess::ui::setMessages(previous_ == &tess::ui::guiMessages() ? nullptr : previous_);
}

// findChild() looks only at descendants, so the widget's own name is compared first. A null `top`
// is accepted because root_ becomes null when the screen is deleted.
static QWidget* findIn(QWidget* top, const QString& name) {
    if (!top) return nullptr;
    if (top->objectName() == name) return top;
    return top->findChild<QWidget*>(name);
}

// Looks in the same places as find(), hidden windows included, so click() can ask here first
// without adding a test failure.
bool Driver::has(const QString& name) const {
    if (QWidget* w = findIn(root_, name)) return w != nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (findIn(top, name)) return true;
    return false;
}

QWidget* Driver::find(const QString& name) const {
    QWidget* w = findIn(root_, name);
    if (!w) {
        // Windows opened over the screen (pick lists, dialogs): the visible ones first.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && (w = findIn(top, name))) break;
    }
    // Last resort: windows that exist but are hidden, so a dialog not yet shown can still be
    // examined.
    if (!w)
        for (QWidget* top : QApplication::topLevelWidgets())
            if ((w = findIn(top, name))) break;
    if (!w) ADD_FAILURE() << "no widget named " << name.toStdString();
    return w;
}

Driver& Driver::focus(const QString& name) {
    if (QWidget* w = find(name)) {
        QWidget* win = w->window();
        // In an inactive window setFocus() only notes which widget gets the focus later, so the
        // window is activated first.
        if (!win->isActiveWindow()) {
            win->activateWindow();
            QApplication::setActiveWindow(win);
        }
        w->setFocus(Qt::MouseFocusReason);
    }
    return settle();
}

static void typeInto(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        // For "Φ12" the Φ goes out as a key event with key code 0 and its text, then 1 and 2 as
        // ordinary key clicks.
        if (ch.unicode() < 0x80) {
            QTest::keyClick(w, ch.toLatin1());
        } else {
            // QTest only knows Latin-1 keys; an input method delivers other text like this.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(w, &release);
        }
        // A key may open an editor (grids): later keys go to whatever has the focus now.
        if (QWidget* f = QApplication::focusWidget()) w = f;
    }
}

Driver& Driver::type(const QString& text, bool replace) {
    QWidget* w = QApplication::focusWidget();
    if (!w) {
        ADD_FAILURE() << "nothing has the focus to type into";
        return *this;
    }
    if (replace)
        if (auto* le = qobject_cast<QLineEdit*>(w)) {
            le->selectAll();
            // With text to type, the first key replaces the selection: "06" over "2005" leaves
            // "06". Empty text sends no key at all, so Delete clears the field. Widgets other than
            // a QLineEdit are not cleared by `replace`.
            if (text.isEmpty() && le->hasSelectedText()) QTest::keyClick(le, Qt::Key_Delete);
        }
    typeInto(w, text);
    return settle();
}

Driver& Driver::key(Qt::Key k, Qt::KeyboardModifiers mods) {
    QWidget* w = QApplication::focusWidget();
    // Unlike type(), this does not fail when nothing has the focus: the key goes to the root,
    // where window-wide key handling may take it.
    if (!w) w = root_;
    if (!w) return *this;
    QTest::keyClick(w, k, mods);
    return settle();
}

Driver& Driver::leave() { return key(Qt::Key_Tab); }

namespace {
// A button's caption as the system words it, without the Alt+letter shown after it.
QString shownCaption(QString text) {
    static const QRegularExpression key(QStringLiteral("\\(&.\\)"));
    // The bracketed key goes first, since the pattern needs its &: "保存(&S)" gives "保存", and
    // "&Open" gives "Open".
    return text.remove(key).remove(u'&');
}
} // namespace

Driver& Driver::click(const QString& nameOrText) {
    QAbstractButton* b = nullptr;
    // A widget of this name that is not a button casts to null, and the search by caption below
    // still runs.
    if (has(nameOrText)) b = qobject_cast<QAbstractButton*>(find(nameOrText));
    if (!b) {
        QList<QWidget*> tops;
        // The screen's own window is searched first, so its button wins over one with the same
        // caption in another window.
        if (root_) tops << root_->window();
        tops << QApplication::topLevelWidgets();
        for (QWidget* top : tops) {
            for (QAbstractButton* c : top->findChildren<QAbstractButton*>())
                if ((c->text() == nameOrText || shownCaption(c->text()) == nameOrText) && c->isVisible()) {
                    b = c;
                    break;
                }
            if (b) break;
        }
    }
    if (!b) {
        ADD_FAILURE() << "no button " << nameOrText.toStdString();
        return *this;
    }
    // A click on a disabled button would simply do nothing, and the test would fail later for a
    // less obvious reason.
    if (!b->isEnabled()) {
        ADD_FAILURE() << "button " << nameOrText.toStdString() << " is disabled";
        return *this;
    }
    // The click's slots run inside this call; one that opens a dialog with exec() holds it until
    // the dialog is closed.
    QTest::mouseClick(b, Qt::LeftButton);
    return settle();
}

Driver& Driver::choose(const QString& comboName, const QString& entryText) {
    auto* c = find<QComboBox>(comboName);
    if (!c) {
        ADD_FAILURE() << comboName.toStdString() << " is not a combo box";
        return *this;
    }
    // findText() matches the whole entry, case included, and returns the first of equal entries.
    const int i = c->findText(entryText);
    if (i < 0) {
        ADD_FAILURE() << "combo " << comboName.toStdString() << " has no entry " << entryText.toStdString();
        return *this;
    }
    c->setFocus(Qt::MouseFocusReason);
    // As a clerk does: open the drop-down and click the entry.
    c->showPopup();
    processEvents();
    QAbstractItemView* view = c->view();
    // A combo may show one column of a larger model below some root, so the entry number is mapped
    // through both.
    const QModelIndex index = c->model()->index(i, c->modelColumn(), c->rootModelIndex());
    if (view && view->isVisible()) {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    // The index alone proves nothing when the entry was already current; a drop-down still open
    // then shows that the click missed. It is closed so that it does not catch later clicks.
    if (c->currentIndex() != i || (view && view->isVisible())) {
        ADD_FAILURE() << "combo " << comboName.toStdString() << ": the drop-down did not take the click";
        c->hidePopup();
    }
    return settle();
}

Driver& Driver::settle() {
    processEvents();
    return *this;
}

QWidget* Driver::focused() const {
    processEvents();
    return QApplication::focusWidget();
}

QString Driver::focusedName() const {
    QWidget* w = focused();
    if (!w) return {};
    // A grid's cell editor stands for its grid.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p)) return p->objectName();
    return w->objectName();
}

QAbstractItemView* Driver::view(const QString& name) const {
    auto* v = qobject_cast<QAbstractItemView*>(find(name));
    if (!v) ADD_FAILURE() << name.toStdString() << " is not a grid";
    return v;
}

QModelIndex Driver::index(const QString& gridName, int row, int column) const {
    QAbstractItemView* v = view(gridName);
    if (!v || !v->model()) return {};
    QModelIndex i = v->model()->index(row, column);
    // The invalid index is returned all the same; cell() then gives an empty string and cellData()
    // an invalid QVariant, next to the failure added here.
    if (!i.isValid()) ADD_FAILURE() << "grid " << gridName.toStdString() << " has no cell " << row << "," << column;
    return i;
}

QString Driver::cell(const QString& gridName, int row, int column) const {
    return index(gridName, row, column).data(Qt::DisplayRole).toString();
}

QVariant Driver::cellData(const QString& gridName, int row, int column, int role) const {
    return index(gridName, row, column).data(role);
}

int Driver::rowCount(const QString& gridName) const {
    QAbstractItemView* v = view(gridName);
    return v && v->model() ? v->model()->rowCount() : 0;
}

std::pair<int, int> Driver::current(const QString& gridName) const {
    // Queued moves of the current cell are let through first, so the position read is the final
    // one.
    processEvents();
    QAbstractItemView* v = view(gridName);
    if (!v) return {-1, -1};
    const QModelIndex i = v->currentIndex();
    return i.isValid() ? std::pair{i.row(), i.column()} : std::pair{-1, -1};
}

Driver& Driver::clickCell(const QString& gridName, int row, int column) {
    QAbstractItemView* v = view(gridName);
    const QModelIndex i = index(gridName, row, column);
    if (!v || !i.isValid()) return *this;
    // visualRect() is in viewport coordinates, so a cell scrolled out of sight must be brought in
    // before the click is aimed at its centre.
    v->scrollTo(i);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(i).center());
    return settle();
}

Driver& Driver::doubleClickCell(const QString& gridName, int row, int column) {
    QAbstractItemView* v = view(gridName);
    const QModelIndex i = index(gridName, row, column);
    if (!v || !i.isValid()) return *this;
    v->scrollTo(i);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, v->visualRect(i).center());
    return settle();
}

namespace {
class ModalMessages : public tess::Messages {
public:
    ModalMessages(tess::RecordingMessages& rec, QWidget* root) : rec_(rec), root_(root) {}
    tess::Answer show(const QString& text, tess::BoxKind kind, const QString& title) override {
        // The recorder logs the text and supplies the answer before the window opens, so scripted
        // answers work as without modal messages.
        const tess::Answer a = rec_.show(text, kind, title);
        QWidget box(nullptr, Qt::Dialog);
        box.setObjectName(QStringLiteral("modalMessage"));
        box.resize(200, 100);
        box.show();
        box.activateWindow();
        QApplication::setActiveWindow(&box);
        // Lets the screen handle its loss of activation and focus while the box is up.
        QApplication::processEvents();
        box.hide();
        // The timer fires after show() has returned, so the lambda holds its own guarded pointer
        // and does nothing if the screen is gone by then.
        QPointer<QWidget> root = root_;
        QTimer::singleShot(0, [root] {
            if (!root) return;
            root->window()->activateWindow();
            QApplication::setActiveWindow(root->window());
        });
        return a;
    }
    void status(const QString& text) override { rec_.status(text); }

private:
    // Refers to the Driver's recorder. Driver declares modal_ after rec_, so this object is
    // destroyed first and the reference stays valid.
    tess::RecordingMessages& rec_;
    QPointer<QWidget> root_;
};
} // namespace

Driver& Driver::modalMessages() {
    modal_ = std::make_unique<ModalMessages>(rec_, root_);
    // Everything still reaches rec_ through the wrapper, so messages() and messageTexts() read the
    // same as before.
    tess::ui::setMessages(modal_.get());
    return *this;
}

Driver& Driver::answerNext(std::vector<tess::Answer> answers) {
    rec_.script(std::move(answers));
    return *this;
}

} // namespace tess::test
