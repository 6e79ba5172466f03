// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/screens/slipfilters.h"

#include "queries/ledger.h"
#include "queries/storequery.h"
#include "store/catalogue.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"
#include "ui/yearmonthboxes.h"

#include <QDir>
#include <QKeyEvent>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRegularExpression>

namespace tess::queries {

// Gives the slip-line query screens their shared parts: code tables, a working table held while a
// screen is open, the newest month found in the data folder, grid key handling and the filter
// modes. A table that cannot be opened is replaced by an empty one with the catalogue's fields, so
// field lookups work either way. The filter modes keep a pointer to the lines table they were
// given, so a screen may replace that table's content but must keep the object itself in place
// while its filter bar is in use.
Table readCodeTable(const AppDir& dir, const char16_t* name) {
    QString error;
    if (auto t = Table::open(catalogue::pathOf(dir, QStringView(name)), OpenMode::ReadOnly, &error))
        return std::move(*t);
    ui::say(error);
    return Table(catalogue::find(QStringView(name))->fields);
}

// Opening, emptying and saving form one chain, and the file counts as held only when all three
// succeed. Otherwise the member is an empty table in memory and open_ stays false, so release()
// leaves the file alone.
WorkTable::WorkTable(const AppDir& dir, const char16_t* name) {
    QString error;
    auto t = Table::open(catalogue::pathOf(dir, QStringView(name)), OpenMode::Exclusive, &error);
    if (t && t->zap(&error) && t->save(&error)) {
        table_ = std::move(*t);
        open_ = true;
    } else {
        table_ = Table(catalogue::find(QStringView(name))->fields);
    }
}

// May be called more than once: a screen calls it when it closes its tables and the destructor
// calls it again, where open_ makes it do nothing.
void WorkTable::release() {
    if (!open_) return;
    QString error;
    if (table_.zap(&error)) table_.save(&error);
    // Assigning a fresh table drops the opened one, while fields() goes on answering with the same
    // structure.
    table_ = Table(table_.fieldDefs());
    open_ = false;
}

// The latest month the data folder has files of a kind for (slips "WZ", summaries "HZ").
std::optional<Period> latestMonth(const AppDir& dir, const QString& infix) {
    // With the infix "WZ", "2025WZ3.dbf" gives year 2025 and month 3.
    const QRegularExpression re(QStringLiteral("^(\\d{4})%1(\\d{1,2})\\.dbf$").arg(infix),
                                QRegularExpression::CaseInsensitiveOption);
    std::optional<Period> best;
    for (const QString& name : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = re.match(name);
        if (!m.hasMatch()) continue;
        const Period p{m.captured(1).toInt(), m.captured(2).toInt()};
        // Compared as periods, since by name "2025WZ10.dbf" sorts before "2025WZ9.dbf".
        if (!best || p.number() > best->number()) best = p;
    }
    return best;
}

namespace {
class NextRowAfter : public QObject {
public:
    NextRowAfter(ui::TableGrid* grid, int column) : QObject(grid), grid_(grid), column_(column) {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != grid_ || e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (grid_->currentColumn() != column_) return false;
        const auto& rows = grid_->shownRows();
        // The current row is a table row; with a filter or another order its place in view
        // differs, and the next row is taken from the view.
        const int at = grid_->rowView()->viewRow(grid_->currentRow());
        if (at >= 0 && at + 1 < int(rows.size())) grid_->setCurrent(rows[std::size_t(at + 1)], 0);
        // On the last row shown the key is still taken, so the cursor stays where it is.
        return true;
    }

private:
    ui::TableGrid* grid_;
    int column_;
};
} // namespace

// The grid is the filter object's parent and deletes it.
void nextRowAfter(ui::TableGrid* grid, int column) { new NextRowAfter(grid, column); }

void addSlipLineFilters(ui::QueryScreen* screen, Table& lines, ui::YearMonthBoxes* boxes) {
    using Filter = ui::FilterBar::Filter;
    ui::FilterBar* bar = screen->filterBar();
    Table* t = &lines;
    bar->addTextMode(QStringLiteral("材料简码"), QStringLiteral("材料简码"), QStringLiteral("jmBox"),
                     [t](const QString& s) -> Filter { return store::shortCode(*t, s); }, {.maxLength = 10});
    QLineEdit* code = bar->addTextMode(
        QStringLiteral("材料编号等于××"), QStringLiteral("材料编号"), QStringLiteral("codeBox"),
        [t](const QString& s) -> Filter { return ledger::code(*t, s); }, {.maxLength = 7, .digitsOnly = true});
    bar->addTextMode(QStringLiteral("摘要中有××"), QStringLiteral("摘要中有"), QStringLiteral("summaryBox"),
                     [t](const QString& s) -> Filter { return ledger::summary(*t, s); });
    bar->addTextMode(QStringLiteral("自定义条件"), QStringLiteral("自定义条件"), QStringLiteral("conditionBox"),
                     [t](const QString& s) -> Filter { return ledger::condition(*t, s, ui::messages()); },
                     {.maxLength = 100, .onEnterOnly = true});
    bar->addTextMode(QStringLiteral("数量等于××"), QStringLiteral("数量等于"), QStringLiteral("quantityBox"),
                     [t](const QString& s) -> Filter { return ledger::quantity(*t, s, false); });
    auto [low, high] = bar->addRangeMode(
        QStringLiteral("数量大于等于××小于等于××"), QStringLiteral("数量大于"), QStringLiteral("lowBox"),
        QStringLiteral("highBox"),
        [t](const QString& a, const QString& b) -> Filter { return ledger::quantityRange(*t, a, b, false); });
    bar->addTextMode(QStringLiteral("料单编号"), QStringLiteral("料单编号"), QStringLiteral("slipBox"),
                     [t](const QString& s) -> Filter { return ledger::slipNumber(*t, s); }, {.maxLength = 6});
    bar->addTextMode(QStringLiteral("队伍编号"), QStringLiteral("队伍编号"), QStringLiteral("teamBox"),
                     [t](const QString& s) -> Filter { return ledger::team(*t, s); }, {.maxLength = 2});
    QCalendarWidget* cal = bar->addDateMode(
        QStringLiteral("料单日期"), QStringLiteral("料单日期"), QStringLiteral("calendar"),
        [t](const QDate& d) -> Filter { return ledger::day(*t, d); }, true);
    // Today at first; a month loaded then brings its days (today's when today is in it).
    cal->setSelectedDate(QDate::currentDate());
    // With today 14 March, accepting March of this year selects the 14th, and accepting February
    // selects 1 February. The calendar is the connection's context, so the connection ends with
    // it.
    if (boxes)
        QObject::connect(boxes, &ui::YearMonthBoxes::periodAccepted, cal, [cal](const Period& p) {
            const QDate today = QDate::currentDate();
            cal->setSelectedDate(today.year() == p.year && today.month() == p.month ? today
                                                                                    : QDate(p.year, p.month, 1));
        });
    if (boxes)
        ui::onEnter(code, [boxes] {
            if (Period::yearValue(boxes->yearText()) < 2000) ui::sendFocus(boxes->yearBox());
        });
    // Leaving the upper bound by Enter checks the lower one: a negative value there sends the
    // focus back to it.
    ui::onEnter(high, [low = low] {
        if (textValue(low->text(), false).isNegative()) ui::sendFocus(low);
    });
}

} // namespace tess::queries
