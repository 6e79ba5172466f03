// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The filter-mode drop-down of query screens and the search modes of pick lists: a
// drop-down (objectName "filterMode", tooltip "改变显示方式") that shows exactly one filter
// box at a time, a prompt label (objectName "filterPrompt") and the boxes. Each filter set
// replaces the previous one on the grid (filters never combine).
//
//     auto* bar = new FilterBar(grid);
//     bar->addTextMode("材料简码", "简    码", "jmBox", [](const QString& t) -> std::optional<RowPredicate> {
//         return [key = t.trimmed().toUpper()](const Table& tb, int r) { ... };
//     });
//
// A mode's `apply` returns the predicate, or nullopt when its guard is not met (the filter
// then stays as it was). After a filter is set the cursor goes to the first row and, by
// default, the focus to the grid (see afterFilter).

#include "ui/tablegrid.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QCalendarWidget;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace tess::ui {

// How a filter box takes its text.
struct FilterBoxOptions {
    int maxLength = 0;
    bool digitsOnly = false;
    bool fullStopIsPoint = false; // numeric boxes: "。" enters "."
    bool onEnterOnly = false;     // the filter is set on Enter, not on leaving
    QString initialText;
};

class FilterBar : public QWidget {
    Q_OBJECT
public:
    using Filter = std::optional<tess::RowPredicate>;
    using TextApply = std::function<Filter(const QString& text)>;
    using RangeApply = std::function<Filter(const QString& low, const QString& high)>;
    using DateApply = std::function<Filter(const QDate& day)>;

    using TextOptions = FilterBoxOptions;

    explicit FilterBar(TableGrid* grid, QWidget* parent = nullptr);

    // A mode with one text box; the filter is set when the user leaves it (or on Enter).
    QLineEdit* addTextMode(const QString& entry, const QString& prompt, const QString& boxName, TextApply apply,
                           TextOptions options = {});
    // Two boxes with the label "小于" between; the filter is set when the user leaves the upper one.
    std::pair<QLineEdit*, QLineEdit*> addRangeMode(const QString& entry, const QString& prompt, const QString& lowName,
                                                   const QString& highName, RangeApply apply, TextOptions options = {});
    // A month calendar starting at today; a click on a day sets the filter and hides it.
    // `hideOnFocusLoss`: it also hides when it loses the focus otherwise.
    QCalendarWidget* addDateMode(const QString& entry, const QString& prompt, const QString& calendarName,
                                 DateApply apply, bool hideOnFocusLoss = false);
    // A mode of the caller's own widgets (shown together, `focus` gets the focus).
    int addMode(const QString& entry, const QString& prompt, std::vector<QWidget*> widgets, QWidget* focus);

    // Shows the mode's widgets and prompt (hiding every other mode's); `focus`: and
    // gives its box the focus (queued).
    void setMode(int mode, bool focus = false);
    int mode() const { return mode_; }
    int modeCount() const { return int(modes_.size()); }
    // Sets a filter found by the caller (a replacement like any other).
    void applyFilter(tess::RowPredicate pred);
    void setPrompt(const QString& text);

    QComboBox* modeBox() const { return modeBox_; }
    QLabel* promptLabel() const { return prompt_; }
    TableGrid* grid() const { return grid_; }

    // Where the focus goes after a filter was set; by default the grid.
    std::function<void(int mode)> afterFilter;
    // Where the focus goes when a box was left without setting a filter (its guard not
    // met, e.g. left empty); by default it goes where the user moved it.
    std::function<void(int mode)> afterNoFilter;

signals:
    void filterSet(int mode);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct Mode {
        QString prompt;
        std::vector<QWidget*> widgets;
        QWidget* focus = nullptr;
    };
    int addEntry(const QString& entry, const QString& prompt, std::vector<QWidget*> widgets, QWidget* focus);
    QLineEdit* makeBox(const QString& name, const TextOptions& o);
    void set(int mode, const Filter& f);

    QPointer<TableGrid> grid_;
    QComboBox* modeBox_;
    QLabel* prompt_;
    QHBoxLayout* boxes_;
    std::vector<Mode> modes_;
    int mode_ = -1;
    bool arrowing_ = false;
};

} // namespace tess::ui
