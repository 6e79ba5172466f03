// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filterbar.h"

#include "ui/focus.h"
#include "ui/keys.h"
#include "ui/sessionhooks.h"

#include "store/period.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tess::ui {

// Builds a drop-down next to a row of widgets, shows the widgets of one mode at a time, and turns
// what the user enters there into a row filter on the grid. The add methods create their widgets,
// bind callbacks to the index the mode is about to get, and hand over to addEntry, which extends
// the drop-down and modes_ together; the two must stay in the same order, since one index serves
// both. A finished entry runs the mode's apply and passes the result to set, which replaces the
// grid's filter or leaves it alone. Changing the mode does not touch the filter already on the
// grid.
FilterBar::FilterBar(TableGrid* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
    setObjectName(QStringLiteral("filterBar"));
    modeBox_ = new QComboBox(this);
    modeBox_->setObjectName(QStringLiteral("filterMode"));
    modeBox_->setToolTip(QStringLiteral("改变显示方式"));
    modeBox_->setEditable(false);
    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("filterPrompt"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(modeBox_);
    lay->addWidget(prompt_);
    boxes_ = new QHBoxLayout;
    lay->addLayout(boxes_);
    lay->addStretch();
    // Arrows on the closed drop-down only show the next mode; Enter or Tab then enters its box.
    // A choice in the open list (a click, Enter) enters it at once.
    connect(modeBox_, &QComboBox::activated, this, [this](int i) { setMode(i, !arrowing_); });
    modeBox_->installEventFilter(this);
}

// An arrow key is sent to the drop-down a second time from here. The nested event comes through
// this filter again, finds arrowing_ set and goes on to the drop-down, which emits activated
// before sendEvent returns. So Down on mode 0 ends in setMode(1, false), and the focus stays put.
bool FilterBar::eventFilter(QObject* o, QEvent* e) {
    if (o == modeBox_ && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // The Enter key of the number pad carries KeypadModifier; without this mask it would count
        // as a modified key below and not enter the box.
        const auto mods = ke->modifiers() & ~Qt::KeypadModifier;
        switch (ke->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // Alt with an arrow is left to the drop-down, which uses it to open its list.
            if ((mods & Qt::AltModifier) || arrowing_) break;
            arrowing_ = true;
            QCoreApplication::sendEvent(modeBox_, ke); // the drop-down moves and says so (activated)
            arrowing_ = false;
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            if (mods != Qt::NoModifier || mode_ < 0) break;
            setMode(mode_); // shows the mode again (a calendar hides after its choice)
            // A mode may have no focus widget, or one that is disabled or not on screen; the key
            // then takes its normal course through the drop-down.
            if (QWidget* box = modes_[std::size_t(mode_)].focus; box && box->isVisible() && box->isEnabled()) {
                box->setFocus(Qt::TabFocusReason);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

// Takes the widgets into the bar hidden and returns the new mode's index. The mode must be in
// modes_ before setMode(0) runs, because setMode ignores an index out of range. Only the first
// mode added is shown at once, and without taking the focus.
int FilterBar::addEntry(const QString& entry, const QString& prompt, std::vector<QWidget*> widgets, QWidget* focus) {
    modeBox_->addItem(entry);
    for (QWidget* w : widgets) {
        if (w->parentWidget() != this) w->setParent(this);
        boxes_->addWidget(w);
        w->hide();
    }
    modes_.push_back({prompt, std::move(widgets), focus});
    const int i = int(modes_.size()) - 1;
    if (mode_ < 0) setMode(0);
    return i;
}

int FilterBar::addMode(const QString& entry, const QString& prompt, std::vector<QWidget*> widgets, QWidget* focus) {
    return addEntry(entry, prompt, std::move(widgets), focus);
}

QLineEdit* FilterBar::makeBox(const QString& name, const TextOptions& o) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    if (o.maxLength > 0) box->setMaxLength(o.maxLength);
    if (o.digitsOnly)
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    if (o.fullStopIsPoint) fullStopIsPoint(box);
    box->setText(o.initialText);
    // Width in zeros: a limit of 6 gives 8, a limit of 50 is capped and gives 32, no limit gives
    // 14.
    const int chars = o.maxLength > 0 ? std::min(o.maxLength, 30) + 2 : 14;
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars);
    return box;
}

// All filters pass through here. An empty optional means the guard was not met: the grid keeps its
// filter and only afterNoFilter runs. Otherwise filterSet is emitted once the grid has the new
// filter, and afterFilter, when present, takes over the choice of where the focus goes.
void FilterBar::set(int mode, const Filter& f) {
    // grid_ is a QPointer, so it reads null once the grid has been destroyed.
    if (!grid_) return;
    if (!f) {
        if (afterNoFilter) afterNoFilter(mode);
        return;
    }
    grid_->setFilter(*f);
    grid_->viewport()->update();
    emit filterSet(mode);
    if (afterFilter)
        afterFilter(mode);
    else
        sendFocus(grid_);
}

void FilterBar::applyFilter(tess::RowPredicate pred) { set(mode_, Filter(std::move(pred))); }

QLineEdit* FilterBar::addTextMode(const QString& entry, const QString& prompt, const QString& boxName, TextApply apply,
                                  TextOptions options) {
    QLineEdit* box = makeBox(boxName, options);
    // The index this mode will get from addEntry further down: with two modes present it is 2.
    // Adding another mode in between would bind the callbacks to the wrong one.
    const int index = int(modes_.size());
    if (options.onEnterOnly) {
        connect(box, &QLineEdit::returnPressed, this, [this, box, apply, index] { set(index, apply(box->text())); });
    } else {
        // Enter becomes a Tab and so leaves the box, which lets one leave rule serve Enter, Tab
        // and a click elsewhere.
        enterMovesOn(box);
        onLeave(box, [this, box, apply, index] { set(index, apply(box->text())); });
    }
    addEntry(entry, prompt, {box}, box);
    return box;
}

std::pair<QLineEdit*, QLineEdit*> FilterBar::addRangeMode(const QString& entry, const QString& prompt,
                                                          const QString& lowName, const QString& highName,
                                                          RangeApply apply, TextOptions options) {
    QLineEdit* low = makeBox(lowName, options);
    QLineEdit* high = makeBox(highName, options);
    auto* between = new QLabel(QStringLiteral("小于"), this);
    between->setObjectName(QStringLiteral("rangeLabel"));
    enterMovesOn(low);
    enterMovesOn(high);
    const int index = int(modes_.size());
    // Only the upper box has a leave rule, so going from low to high sets nothing yet. Both texts
    // are read at the moment of leaving; a click from the upper box back into the lower one counts
    // too.
    onLeave(high, [this, low, high, apply, index] { set(index, apply(low->text(), high->text())); });
    addEntry(entry, prompt, {low, between, high}, low);
    return {low, high};
}

namespace {
// Hides a calendar when it loses the focus to anything outside itself.
class HideOnFocusLoss : public QObject {
public:
    explicit HideOnFocusLoss(QCalendarWidget* cal) : QObject(cal), cal_(cal) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // A null `now` means no widget of the application has the focus, for instance after
            // switching to another program; the calendar stays open then.
            if (!cal_->isVisible() || !now) return;
            // The calendar's own parts, such as its day table, take the focus as separate widgets
            // and must not close it.
            if (now != cal_ && !cal_->isAncestorOf(now)) cal_->hide();
        });
    }

private:
    QCalendarWidget* cal_;
};
} // namespace

QCalendarWidget* FilterBar::addDateMode(const QString& entry, const QString& prompt, const QString& calendarName,
                                        DateApply apply, bool hideOnFocusLoss) {
    auto* cal = new QCalendarWidget(this);
    cal->setObjectName(calendarName);
    // Opens on the working period, not on today.
    QDate day = QDate::currentDate();
    if (sessionHooks().savedPeriod) {
        const auto [y, m] = sessionHooks().savedPeriod();
        // Year 2024 with month 5 selects 1 May 2024; the same year with a month outside 1 to 12
        // selects 1 January; a year below 2000 leaves today selected.
        const int year = tess::Period::yearValue(y), month = tess::Period::monthValue(m);
        if (year >= 2000 && month >= 1 && month <= 12)
            day = QDate(year, month, 1);
        else if (year >= 2000)
            day = QDate(year, 1, 1);
    }
    cal->setSelectedDate(day);
    cal->setGridVisible(true);
    const int index = int(modes_.size());
    // Shared by the mouse click and the keyboard handling, so both ways of choosing a day behave
    // alike.
    const auto choose = [this, cal, apply, index](const QDate& day) {
        const Filter f = apply(day);
        cal->hide();
        set(index, f);
        // set sends the focus to the grid only when a filter was set. This covers a day that apply
        // turned down as well, since the calendar that had the focus is now hidden.
        if (grid_ && !afterFilter) sendFocus(grid_);
    };
    connect(cal, &QCalendarWidget::clicked, this, choose);
    // Esc puts the calendar away and the cursor back on the drop-down.
    calendarKeys(cal, choose, [this, cal] {
        cal->hide();
        sendFocus(modeBox_);
    });
    if (hideOnFocusLoss) new HideOnFocusLoss(cal);
    addEntry(entry, prompt, {cal}, cal);
    return cal;
}

void FilterBar::setMode(int mode, bool focus) {
    if (mode < 0 || mode >= int(modes_.size())) return;
    // Hiding comes before showing, so a widget listed in two modes ends up visible.
    for (std::size_t i = 0; i < modes_.size(); ++i)
        if (int(i) != mode)
            for (QWidget* w : modes_[i].widgets) w->hide();
    for (QWidget* w : modes_[std::size_t(mode)].widgets) w->show();
    mode_ = mode;
    // setCurrentIndex does not emit activated, so this does not call setMode again.
    if (modeBox_->currentIndex() != mode) modeBox_->setCurrentIndex(mode);
    prompt_->setText(modes_[std::size_t(mode)].prompt);
    if (focus && modes_[std::size_t(mode)].focus) sendFocus(modes_[std::size_t(mode)].focus);
}

// Lasts until the next setMode, which puts back the prompt stored with the mode.
void FilterBar::setPrompt(const QString& text) { prompt_->setText(text); }

} // namespace tess::ui
