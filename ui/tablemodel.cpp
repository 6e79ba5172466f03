// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tablemodel.h"

#include "store/fields.h"

#include <QBrush>

#include <memory>

namespace tess::ui {

namespace {
// Presents a Table to the grid in two layers. TableModel has a row for each table row and turns
// fields, computed values and lookups into text, colours and alignment; edits go back through it
// into the table. RowView sits on top and passes on the rows that the display mode and filter
// keep, translating row numbers both ways. The model's signals drive the row view: a reset
// rebuilds its maps, an insertion extends them and a data change is translated. Code that changes
// the table directly must therefore announce it through rowChanged or tableChanged.
bool isNumeric(tess::FieldType t) { return t == tess::FieldType::Numeric || t == tess::FieldType::Float; }
} // namespace

Column Column::computed(QString heading, Compute fn) {
    Column c;
    c.heading = std::move(heading);
    c.compute = std::move(fn);
    c.editable = false;
    return c;
}

Column Column::lookup(QString heading, const tess::Table& other, const QString& otherKey, const QString& otherField,
                      const QString& ownKey) {
    // The column keeps this pointer for as long as it is used, so the other table has to outlive
    // it. Its two field positions are looked up once, here.
    const tess::Table* o = &other;
    const int key = other.fieldIndex(otherKey);
    const int shown = other.fieldIndex(otherField);
    // Held through a shared pointer so that copies of the column share the answer and the lambda
    // can store it without being mutable. The first table it runs on settles the position, so one
    // column and its copies belong with tables of one layout.
    auto own = std::make_shared<int>(-2); // resolved against the grid's table on first use
    const int width = shown < 0 ? 0 : other.fields()[std::size_t(shown)].width;
    Column c = computed(std::move(heading), [o, key, shown, own, ownKey](const tess::Table& t, int row) -> QString {
        if (*own == -2) *own = t.fieldIndex(ownKey);
        // A field missing on either side gives blank cells, not an error.
        if (*own < 0 || key < 0 || shown < 0) return {};
        const auto& f = t.fields()[std::size_t(*own)];
        int hit;
        // The type of the grid's own key field decides how the match is made: as a number, or as
        // trimmed text.
        if (isNumeric(f.type))
            hit = o->findFirst(key, t.number(row, *own));
        else
            hit = o->findFirst(key, t.trimmed(row, *own));
        return hit < 0 ? QString() : o->text(hit, shown);
    });
    // Lets the grid size the column by the looked-up field. It is 0 when that field is missing,
    // and the grid then uses its default width.
    c.sourceWidth = width;
    return c;
}

std::vector<Column> Column::materialLookups(const tess::Table& kmdmku, const QString& ownCode,
                                            const std::array<QString, 3>& headings, std::function<bool()> paused) {
    const QString* fields[3] = {&tess::fld::材料名称, &tess::fld::规格, &tess::fld::单位};
    std::vector<Column> out;
    for (int i = 0; i < 3; ++i) {
        Column c = lookup(headings[std::size_t(i)], kmdmku, tess::fld::材料编号, *fields[i], ownCode);
        if (paused)
            c.compute = [paused, inner = std::move(c.compute)](const tess::Table& t, int row) {
                return paused() ? QString() : inner(t, row);
            };
        out.push_back(std::move(c.skipped()));
    }
    return out;
}

std::optional<QColor> rowBackground(RowStyle style, const tess::Table& t, int row, int column) {
    // Records count from 1, so row 0 is record 1 and odd. The row is the table's and not the
    // view's: with a filter on, two neighbouring rows can get the same colour.
    const bool evenRecord = (row + 1) % 2 == 0;
    const bool evenColumn = (column + 1) % 2 == 0;
    switch (style) {
    case RowStyle::Plain:
        // No colour means the view paints its own background.
        return std::nullopt;
    case RowStyle::DeletedGrey:
        return t.isDeleted(row) ? QColor(100, 100, 100) : QColor(255, 255, 255);
    case RowStyle::Alternate:
        return evenRecord ? QColor(0, 255, 50) : QColor(255, 150, 255);
    case RowStyle::Checker:
        // Equal parity picks the first colour: row 0, column 0 is odd and odd and gets (255, 50,
        // 0), while row 0, column 1 gets (0, 255, 100).
        return (evenColumn == evenRecord) ? QColor(255, 50, 0) : QColor(0, 255, 100);
    case RowStyle::GreyDeleted:
        return t.isDeleted(row) ? QColor(100, 100, 100) : QColor(255, 255, 150);
    }
    return std::nullopt;
}

TableModel::TableModel(tess::Table* table, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), columns_(std::move(columns)) {
    for (Column& c : columns_) {
        if (!c.fieldName.isEmpty()) {
            // Names are turned into positions once, here, so later reads use the number. A name
            // not found is logged and its column stays in place, blank unless it has a compute
            // function.
            c.field = table_->fieldIndex(c.fieldName);
            if (c.field < 0) qWarning("grid column %s: no field %s", qPrintable(c.heading), qPrintable(c.fieldName));
        }
        if (c.field < 0 && !c.compute) c.editable = false;
        // A computed column is never editable, even if it also names a field, because displayText
        // shows the computed value and not the stored one.
        if (c.compute) c.editable = false;
    }
}

void TableModel::setRowStyle(RowStyle s) {
    style_ = s;
    // An empty table has no valid corner cells to announce, hence the test.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_->rowCount(); }
int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QString TableModel::displayText(int row, int column) const {
    const Column& c = columns_[std::size_t(column)];
    // A compute function takes precedence over a field. After it, a column with neither is blank.
    if (c.compute) return c.compute(*table_, row);
    if (c.field < 0) return {};
    const auto& f = table_->fields()[std::size_t(c.field)];
    if (isNumeric(f.type)) {
        const tess::Decimal v = table_->number(row, c.field);
        // blankZero is tested before the decimals, so a zero is left blank and not formatted as a
        // figure with decimals.
        if (c.blankZero && v.isZero()) return {};
        if (c.decimals >= 0) return QString::fromStdString(v.toString(c.decimals));
        // A blank number field reads as 0 and shows so.
        const QString shown = table_->display(row, c.field);
        return shown.isEmpty() ? QString::fromStdString(v.toString(f.decimals)) : shown;
    }
    return table_->display(row, c.field);
}

// Editing starts from exactly the text shown. write compares against this same text to tell
// whether anything was changed.
QString TableModel::editText(int row, int column) const { return displayText(row, column); }

bool TableModel::write(int row, int column, const QString& text, QString* error) {
    const Column& c = columns_[std::size_t(column)];
    // A refusal here leaves error untouched, so setData fails without emitting editRefused.
    if (!editable_ || !c.editable || c.field < 0) return false;
    QString v = text;
    const auto& f = table_->fields()[std::size_t(c.field)];
    // The full stop of a Chinese keyboard is taken as a decimal point, so "12。5" is stored from
    // "12.5". Text fields keep theirs.
    if (isNumeric(f.type)) v.replace(QStringLiteral("。"), QStringLiteral("."));
    // Unchanged text is not written again: the stored bytes stay exactly as they were.
    if (v == editText(row, column)) return true;
    if (!table_->setFromText(row, c.field, v, error)) return false;
    // The whole row is announced, since computed and looked-up columns may depend on the field
    // just written.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    // The table can lose rows before tableChanged is called, so an index the view still holds may
    // lie past its end.
    if (!index.isValid() || index.row() >= table_->rowCount()) return {};
    const int row = index.row(), col = index.column();
    const Column& c = columns_[std::size_t(col)];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, col);
    case Qt::EditRole:
        return editText(row, col);
    case Qt::BackgroundRole:
        // The row's own colour goes before the style's. Deleted rows skip it, so a style that
        // greys them still shows.
        if (rowColour_ && !table_->isDeleted(row)) {
            if (auto colour = rowColour_(*table_, row)) return QBrush(*colour);
        }
        if (auto colour = rowBackground(style_, *table_, row, col)) return QBrush(*colour);
        return {};
    case Qt::ForegroundRole:
        // The styles bring their own fixed backgrounds, so the text is set to black whatever the
        // palette's text colour is.
        if (style_ != RowStyle::Plain) return QBrush(Qt::black);
        return {};
    case Qt::TextAlignmentRole:
        if (c.field >= 0 && isNumeric(table_->fields()[std::size_t(c.field)].type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // A computed figure (declared with its decimals) lines up with the stored ones.
        if (c.field < 0 && c.decimals >= 0) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    QString error;
    if (write(index.row(), index.column(), value.toString(), &error)) return true;
    // A refusal with a reason is reported by signal, as setData itself can return just true or
    // false.
    if (!error.isEmpty()) emit editRefused(index.row(), index.column(), error);
    return false;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = columns_[std::size_t(index.column())];
    if (editable_ && c.editable) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const {
    // The tip gives the whole heading where the grid shows it in two lines.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (o == Qt::Horizontal) return section < columnCount() ? columns_[std::size_t(section)].heading : QString();
    return {};
}

int TableModel::appendRow() {
    const int row = table_->rowCount();
    // The new row is announced at the end of the table, so appendBlank must put it there.
    // endInsertRows then makes RowView take it in, and the row can be shown as soon as this
    // returns.
    beginInsertRows({}, row, row);
    const int got = table_->appendBlank();
    endInsertRows();
    return got;
}

void TableModel::setRowColour(RowColour colour) {
    rowColour_ = std::move(colour);
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void TableModel::rowChanged(int row) {
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TableModel::tableChanged() {
    // Nothing happens between the two calls because the table has already changed. The reset makes
    // RowView rebuild and views drop their cursor, which is why TableGrid::refresh saves it
    // beforehand.
    beginResetModel();
    endResetModel();
}

// --- RowView

RowView::RowView(TableModel* source, QObject* parent) : QAbstractProxyModel(parent), source_(source) {
    QAbstractProxyModel::setSourceModel(source);
    // modelReset comes after the source has finished its reset, so the rebuild reads the new rows.
    // It is wrapped in a reset of its own, because this model's row numbers change as well.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::rowsInserted, this, &RowView::sourceRowsInserted);
    connect(source, &QAbstractItemModel::dataChanged, this, &RowView::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    rebuild();
}

bool RowView::keeps(int tableRow) const {
    const tess::Table& t = source_->table();
    switch (mode_) {
    case DisplayMode::All:
        break;
    case DisplayMode::Deleted:
        if (!t.isDeleted(tableRow)) return false;
        break;
    case DisplayMode::Kept:
        if (t.isDeleted(tableRow)) return false;
        break;
    }
    // The filter is asked last and just for rows the display mode lets through. An empty filter
    // keeps them all.
    return !filter_ || filter_(t, tableRow);
}

void RowView::rebuild() {
    const int n = source_->table().rowCount();
    rows_.clear();
    // rows_ maps view rows to table rows and where_ maps back, with -1 for a row not shown. If
    // rows 1 and 3 of four are dropped, rows_ is {0, 2} and where_ is {0, -1, 1, -1}. The two must
    // be changed together.
    where_.assign(std::size_t(n), -1);
    for (int r = 0; r < n; ++r) {
        if (keeps(r)) {
            where_[std::size_t(r)] = int(rows_.size());
            rows_.push_back(r);
        }
    }
}

void RowView::refilter() {
    // A reset invalidates the indexes views hold, so callers have to place the cursor again, as
    // TableGrid does with goFirst.
    beginResetModel();
    rebuild();
    endResetModel();
}

void RowView::setDisplayMode(DisplayMode m) {
    mode_ = m;
    refilter();
}

void RowView::setFilter(tess::RowPredicate pred) {
    filter_ = std::move(pred);
    refilter();
}

void RowView::sourceRowsInserted(const QModelIndex&, int first, int last) {
    // Appended rows are shown whatever the filter: the cursor goes into them.
    const int at = int(rows_.size());
    // The rows go to the end of the view: with two shown, table row 4 becomes view row 2. Entries
    // already in where_ are not shifted, so this holds for rows appended to the table and not for
    // ones inserted in the middle.
    beginInsertRows({}, at, at + (last - first));
    if (int(where_.size()) < last + 1) where_.resize(std::size_t(last + 1), -1);
    for (int r = first; r <= last; ++r) {
        where_[std::size_t(r)] = int(rows_.size());
        rows_.push_back(r);
    }
    endInsertRows();
}

void RowView::sourceDataChanged(const QModelIndex& tl, const QModelIndex& br, const QList<int>& roles) {
    int lo = -1, hi = -1;
    for (int r = tl.row(); r <= br.row(); ++r) {
        // Changed rows that are hidden are passed over. The filter is not run again, so a row
        // edited until it no longer passes stays shown until the next rebuild.
        const int v = viewRow(r);
        if (v < 0) continue;
        lo = lo < 0 ? v : std::min(lo, v);
        hi = std::max(hi, v);
    }
    // One range covers all the changed rows that are shown; if none is, nothing is emitted.
    if (lo >= 0) emit dataChanged(index(lo, tl.column()), index(hi, br.column()), roles);
}

int RowView::tableRow(int viewRow) const {
    // Positions out of range give -1, so callers can pass the row of an invalid index without
    // testing it first.
    return viewRow >= 0 && viewRow < int(rows_.size()) ? rows_[std::size_t(viewRow)] : -1;
}

int RowView::viewRow(int tableRow) const {
    return tableRow >= 0 && tableRow < int(where_.size()) ? where_[std::size_t(tableRow)] : -1;
}

QModelIndex RowView::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= int(rows_.size()) || column < 0 || column >= source_->columnCount())
        return {};
    return createIndex(row, column);
}

int RowView::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int RowView::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : source_->columnCount(); }

QModelIndex RowView::mapToSource(const QModelIndex& proxy) const {
    if (!proxy.isValid()) return {};
    const int r = tableRow(proxy.row());
    // The column goes through unchanged, since this view hides rows and not columns.
    return r < 0 ? QModelIndex() : source_->index(r, proxy.column());
}

QModelIndex RowView::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid()) return {};
    const int v = viewRow(source.row());
    // A table row that is not shown maps to an invalid index.
    return v < 0 ? QModelIndex() : index(v, source.column());
}

} // namespace tess::ui
