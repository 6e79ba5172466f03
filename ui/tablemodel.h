// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A grid's view of a Table: column declarations, the model over the table's rows (never a
// copy) and the row view that filters them (display mode and a row predicate).

// moc cannot parse the C++20 library headers that store/ pulls in; it needs none of them.
#ifndef Q_MOC_RUN
#include "store/table.h"
#endif

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QColor>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tess::ui {

// One grid column, declared by value:
//     Column("材料编号", "材料编号").digits(7)
//     Column::lookup("材料名称", kmdmku, "材料编号", "材料名称", "材料编号").skipped()
//     Column("金额", "金额").amount().skipped()
struct Column {
    using Compute = std::function<QString(const tess::Table&, int row)>;
    using CellHook = std::function<void(int row, const QString& cellText)>;

    Column() = default;
    Column(QString heading, QString field) : heading(std::move(heading)), fieldName(std::move(field)) {}
    // A display-only column whose text is computed from the row.
    static Column computed(QString heading, Compute fn);
    // A display-only column looked up in another table: the first row of `other` whose
    // `otherKey` equals this row's `ownKey` (trimmed; numbers by value) gives `otherField`.
    // `other` must outlive the grid.
    static Column lookup(QString heading, const tess::Table& other, const QString& otherKey, const QString& otherField,
                         const QString& ownKey);

    // The name, specification and unit of the material whose code (`ownCode`) the row
    // holds, looked up in `kmdmku`: three columns the cursor passes by, headed `headings`
    // (name, specification, unit). While `paused` says so they show nothing.
    static std::vector<Column> materialLookups(const tess::Table& kmdmku, const QString& ownCode,
                                               const std::array<QString, 3>& headings,
                                               std::function<bool()> paused = {});

    Column& readOnly() {
        editable = false;
        return *this;
    }
    // The cursor passes this column by (implies read-only).
    Column& skipped() {
        skip = true;
        editable = false;
        return *this;
    }
    Column& digits(int maxLen) {
        digitsOnly = true;
        maxLength = maxLen;
        return *this;
    }
    Column& maxLen(int n) {
        maxLength = n;
        return *this;
    }
    Column& blankZeros() {
        blankZero = true;
        return *this;
    }
    Column& amount() {
        decimals = 2;
        return *this;
    }
    Column& places(int n) {
        decimals = n;
        return *this;
    }
    // Tab and Enter in this column go on to the next row.
    Column& endsRow() {
        rowEnd = true;
        return *this;
    }
    Column& width(int px) {
        widthPx = px;
        return *this;
    }
    // When the grid is too narrow for all its columns, this text column gives up room down
    // to `bytes` (a Chinese character takes two); a cut-off text shows whole in a tooltip.
    Column& narrowable(int bytes) {
        leastBytes = bytes;
        return *this;
    }
    Column& onQ(CellHook fn) {
        qKey = std::move(fn);
        return *this;
    }
    Column& onDoubleClick(CellHook fn) {
        doubleClick = std::move(fn);
        return *this;
    }

    QString heading;
    QString fieldName; // the table field shown and edited; empty for computed columns
    Compute compute;   // overrides the field for display
    bool editable = true;
    bool skip = false;
    bool digitsOnly = false;
    int maxLength = 0; // 0: the field's width for text fields
    bool blankZero = false;
    int decimals = -1; // -1: as stored
    bool rowEnd = false;
    int widthPx = 0;
    int sourceWidth = 0; // a lookup column: the width of the field it shows
    int leastBytes = 0;  // narrowable down to this many bytes; 0: keeps its width
    CellHook qKey;
    CellHook doubleClick;

    int field = -1; // resolved by the model
};

// How rows are coloured (record positions count from 1, as the clerks' record numbers do).
enum class RowStyle {
    Plain,       // the grid's own colours
    DeletedGrey, // entry grids: marked rows RGB 100,100,100, others white
    Alternate,   // even record RGB 0,255,50, odd RGB 255,150,255
    Checker,     // even columns: even record RGB 255,50,0, odd RGB 0,255,100; odd columns reversed
    GreyDeleted, // marked rows RGB 100,100,100, others RGB 255,255,150, black text
};
std::optional<QColor> rowBackground(RowStyle style, const tess::Table& t, int row, int column);

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(tess::Table* table, std::vector<Column> columns, QObject* parent = nullptr);

    tess::Table& table() const { return *table_; }
    const std::vector<Column>& columns() const { return columns_; }
    const Column& column(int c) const { return columns_[std::size_t(c)]; }
    void setEditable(bool on) { editable_ = on; }
    bool isEditable() const { return editable_; }
    void setRowStyle(RowStyle s);
    RowStyle rowStyle() const { return style_; }
    // A screen's own colour for rows by their content (rows marked deleted keep the style's).
    using RowColour = std::function<std::optional<QColor>(const tess::Table&, int row)>;
    void setRowColour(RowColour colour);

    // The text a cell shows / the text its editor starts with.
    QString displayText(int row, int column) const;
    QString editText(int row, int column) const;
    // Writes typed text into the table; false with the table's message when refused.
    bool write(int row, int column, const QString& text, QString* error);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    // Tell the views what changed in the table.
    int appendRow();          // appends a blank row; returns its number
    void rowChanged(int row); // any field of the row, its delete mark
    void tableChanged();      // anything (rows added, removed, refilled)

signals:
    // An edit that did not fit the field (the value stays as it was).
    void editRefused(int row, int column, const QString& message);

private:
    tess::Table* table_;
    std::vector<Column> columns_;
    bool editable_ = true;
    RowStyle style_ = RowStyle::Plain;
    RowColour rowColour_;
};

enum class DisplayMode { All, Deleted, Kept };

// The rows a grid shows: a vector of table row numbers, rebuilt when the display mode or
// the filter changes. Rows appended through the model are shown until the next refilter.
class RowView : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit RowView(TableModel* source, QObject* parent = nullptr);

    TableModel* tableModel() const { return source_; }
    void setDisplayMode(DisplayMode m);
    DisplayMode displayMode() const { return mode_; }
    // Replaces the filter; an empty one keeps every row.
    void setFilter(tess::RowPredicate pred);
    void clearFilter() { setFilter({}); }
    bool hasFilter() const { return bool(filter_); }
    // Rebuilds the row list from the table.
    void refilter();

    int tableRow(int viewRow) const; // -1 when out of range
    int viewRow(int tableRow) const; // -1 when not shown
    const std::vector<int>& rows() const { return rows_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

private:
    bool keeps(int tableRow) const;
    void rebuild();
    void sourceRowsInserted(const QModelIndex&, int first, int last);
    void sourceDataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles);

    TableModel* source_;
    DisplayMode mode_ = DisplayMode::All;
    tess::RowPredicate filter_;
    std::vector<int> rows_;
    std::vector<int> where_; // table row -> view row, -1 when hidden
};

} // namespace tess::ui
