// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keys.h"

#include "ui/entrygrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>

#include <set>

namespace tess::ui {

namespace {

// The letter a caption suggests first, by what the button does.
QString preferred(const QString& caption) {
    // Each word found in the caption adds its letters, in the table's order and not the caption's:
    // "保存退出" gives "EWLW". Repeated letters do no harm, as giveMnemonics() takes the first free
    // one.
    static const struct {
        const char16_t* word;
        const char16_t* letters;
    } table[] = {
        {u"结束", u"EW"}, {u"退出", u"EW"}, {u"关闭", u"WE"}, {u"插入", u"I"},  {u"删除", u"D"},
        {u"恢复", u"R"},  {u"EXCEL", u"X"}, {u"导出", u"X"},  {u"导入", u"MI"}, {u"预览", u"V"},
        {u"打印", u"P"},  {u"图表", u"G"},  {u"图片", u"G"},  {u"查找", u"F"},  {u"查询", u"F"},
        {u"确定", u"Y"},  {u"是", u"Y"},    {u"取消", u"N"},  {u"否", u"N"},    {u"保存", u"LW"},
    };
    QString out;
    for (const auto& t : table)
        if (caption.contains(QString::fromUtf16(t.word))) out += QString::fromUtf16(t.letters);
    return out;
}

// The walk starts at the parent and stops before `top`, so the kind of `top` itself does not
// count: when `top` is a message box, its direct children still get letters.
bool ownsItsKeys(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QCalendarWidget*>(p) ||
            qobject_cast<const QDialogButtonBox*>(p) || qobject_cast<const QMessageBox*>(p))
            return true;
    return false;
}

// Upper case makes "&e" and "&E" the same key in the set of used letters. A caption without "&",
// or with nothing after it, gives a null QChar.
QChar mnemonicOf(const QString& text) {
    const int at = text.indexOf(u'&');
    if (at < 0 || at + 1 >= text.size()) return {};
    return text.at(at + 1).toUpper();
}

QWidget* gridOf(QWidget* w, QWidget* top) {
    QWidget* grid = nullptr;
    for (; w && w != top; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w)) grid = w; // the outermost: a frozen part is inside its grid
    return grid;
}

// Ctrl+Tab's walk: finds the grid around the focus, or takes the focused widget itself, then
// follows the focus chain to the first widget outside it that Tab could reach.
void leave(QWidget* top, bool forward) {
    QWidget* now = QApplication::focusWidget();
    if (!now || !top->isAncestorOf(now)) return;
    QWidget* from = gridOf(now, top);
    if (!from) from = now;
    // The open cell is written before the focus moves; when that fails the cursor stays where it
    // is.
    if (auto* entry = qobject_cast<EntryGrid*>(from))
        if (!entry->commitOpenEdit()) return;
    QWidget* w = from;
    // The focus chain is a ring, so coming back to `from` means there is nowhere else to go. The
    // count bounds the walk if `from` is never met again.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from) return;
        // The grid's own children (viewport, cell editor) stand in the chain too; without this
        // test the cursor could land inside the grid it is leaving.
        if (from->isAncestorOf(w) || !top->isAncestorOf(w)) continue;
        if (w->focusProxy() || !w->isVisibleTo(top) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// The focus may be on the calendar or on a view inside it, so the filter sits on both. Views are
// looked up once, here, and the calendar owns the filter.
class CalendarEscape : public QObject {
public:
    CalendarEscape(QCalendarWidget* cal, std::function<void()> close) : QObject(cal), close_(std::move(close)) {
        cal->installEventFilter(this);
        for (QAbstractItemView* v : cal->findChildren<QAbstractItemView*>()) v->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (ke->key() != Qt::Key_Escape) return false;
            if (e->type() == QEvent::ShortcutOverride) {
                // Accepting the override makes Qt send Esc on as an ordinary key press, which
                // comes back through this filter and closes the calendar below.
                e->accept(); // Esc is the calendar's here, not a shortcut's
                return false;
            }
            if (close_) close_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> close_;
};

} // namespace

void calendarKeys(QCalendarWidget* calendar, std::function<void(const QDate&)> choose, std::function<void()> close) {
    // Enter in the calendar is "activated"; a double-click says it too, after its first click
    // chose the day and hid the calendar: only a shown calendar chooses.
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar, choose](const QDate& day) {
        if (calendar->isVisible() && choose) choose(day);
    });
    new CalendarEscape(calendar, std::move(close));
}

QCalendarWidget* dropCalendar(QWidget* anchor, const QDate& day, std::function<void(const QDate&)> choose) {
    auto* cal = new QCalendarWidget(anchor->window());
    cal->setObjectName(QStringLiteral("dropCalendar"));
    cal->setWindowFlags(Qt::Popup);
    // Closing deletes the calendar through deleteLater(), so the handlers below can still finish
    // after close().
    cal->setAttribute(Qt::WA_DeleteOnClose);
    cal->setGridVisible(true);
    if (day.isValid()) cal->setSelectedDate(day);
    QPointer<QWidget> back(anchor);
    // The order matters: closing first hides the calendar, so the "activated" of a double-click is
    // ignored in calendarKeys() and the day is chosen once. The focus goes back before `choose`
    // runs, which leaves `choose` free to send it elsewhere. The anchor is held by QPointer as it
    // may be gone by then.
    const auto done = [cal, back, choose](const QDate& d) {
        cal->close();
        if (back) back->setFocus(Qt::OtherFocusReason);
        if (choose) choose(d);
    };
    QObject::connect(cal, &QCalendarWidget::clicked, cal, done);
    calendarKeys(cal, done, [cal, back] {
        cal->close();
        if (back) back->setFocus(Qt::OtherFocusReason);
    });
    // A popup is placed in screen coordinates, so the anchor's lower left corner is mapped to
    // them.
    cal->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    cal->show();
    cal->setFocus(Qt::PopupFocusReason);
    return cal;
}

QString withMnemonic(const QString& caption, QChar key) {
    if (key.isNull() || caption.contains(u'&')) return caption;
    return caption + QStringLiteral("(&") + key + u')';
}

// The whole suffix goes first: "结束(&E)" becomes "结束", where dropping "&" first would leave
// "结束(E)". Text from a tab on is cut as well: "&Open\tCtrl+O" gives "Open".
QString plainCaption(const QString& text) {
    static const QRegularExpression suffix(QStringLiteral("\\(&.\\)"));
    QString t = text;
    t.remove(suffix);
    t.remove(u'&');
    const int tab = t.indexOf(u'\t');
    return tab < 0 ? t : t.left(tab);
}

// The letters in preferred() are all in this set. One added there must be added here too, or a
// button could take a letter kept for the menu pads.
const QString& buttonLetters() {
    static const QString letters = QStringLiteral("DEFGILMNPRVWXY");
    return letters;
}

// Works in two passes: letters already shown are gathered first, so a button met early cannot take
// one that a later button or label has.
void giveMnemonics(QWidget* top) {
    QList<QPushButton*> buttons;
    std::set<QChar> used;
    for (QPushButton* b : top->findChildren<QPushButton*>()) {
        if (ownsItsKeys(b, top)) continue;
        const QChar has = mnemonicOf(b->text());
        if (!has.isNull())
            used.insert(has);
        else
            buttons << b;
    }
    // A label's Alt+letter (it takes the cursor to its box) is taken as well.
    for (QLabel* l : top->findChildren<QLabel*>())
        if (l->buddy() && !ownsItsKeys(l, top))
            if (const QChar has = mnemonicOf(l->text()); !has.isNull()) used.insert(has);
    const QString& allowed = buttonLetters();
    for (QPushButton* b : buttons) {
        const QString caption = b->text();
        // A button without a word ("..") keeps its caption: it is reached from its box.
        bool words = false;
        // isLetter() is true for Chinese characters as well, so "结束" counts as a word and ".."
        // does not.
        for (QChar c : caption) words = words || c.isLetter();
        if (!words) continue;
        QChar key;
        // The caption's own letters are tried before the general list. Three buttons 结束, 退出, 关闭
        // get E, W and D: the third finds W and E taken and falls to the first free letter. A 删除
        // after them finds D and E taken and gets F.
        for (QChar c : preferred(caption) + allowed)
            if (!used.count(c)) {
                key = c;
                break;
            }
        if (key.isNull()) continue; // more buttons than letters: the rest are reached by Tab
        used.insert(key);
        b->setText(withMnemonic(caption, key));
    }
}

void ctrlTabLeavesGrids(QWidget* top) {
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), top);
    next->setObjectName(QStringLiteral("leaveGridShortcut"));
    next->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(next, &QShortcut::activated, top, [top] { leave(top, true); });
    // The window system gives Shift+Tab as Backtab or as Tab with Shift: both are the one key.
    auto* back = new QShortcut(top);
    back->setKeys(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    back->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(back, &QShortcut::activated, top, [top] { leave(top, false); });
    // When both sequences match one key press, Qt reports the shortcut as ambiguous instead of
    // activated, so both signals lead to the same move.
    QObject::connect(back, &QShortcut::activatedAmbiguously, top, [top] { leave(top, false); });
}

void keyboardReach(QWidget* top) {
    // The mark is kept on the widget itself. A second set of the same shortcuts would make the
    // keys ambiguous, so later calls do nothing; buttons added after the first call get no letter
    // from here.
    if (top->property("tessKeyboardReach").toBool()) return;
    top->setProperty("tessKeyboardReach", true);
    giveMnemonics(top);
    ctrlTabLeavesGrids(top);
}

} // namespace tess::ui
