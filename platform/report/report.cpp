// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/report/report.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace tess::report {

namespace {
// Millimetres in one typographic point, of which 72 make an inch: an 18 point size is 6.35 mm.
constexpr double kPointMm = 25.4 / 72.0;
}

// Used by StreamedReport::parts. table_ refers to the object own_ holds, which works because own_
// is declared, and so initialised, before table_; `own` must not be null. rows_ starts empty and
// is filled as lines are copied in.
Report::Report(Layout layout, std::unique_ptr<Table> own, std::vector<Link> links)
    : layout_(std::move(layout)), own_(std::move(own)), table_(*own_), links_(std::move(links)) {}

// The table is held by reference and must outlive the report. Given `rows` are taken as they
// stand, in their order and without a check for deleted lines; an empty list means a report with
// no lines, while no list at all means every live line.
Report::Report(Layout layout, const Table& table, std::vector<Link> links, std::optional<std::vector<int>> rows)
    : layout_(std::move(layout)), table_(table), links_(std::move(links)) {
    if (rows) {
        rows_ = std::move(*rows);
    } else {
        rows_.reserve(std::size_t(table_.rowCount()));
        for (int r = 0; r < table_.rowCount(); ++r)
            if (!table_.isDeleted(r)) rows_.push_back(r);
    }
}

void Report::setOrganisation(const QString& vdwmc) {
    setVariable(QStringLiteral("vdwmc"), vdwmc);
    // The date is fixed as text here, so a report drawn after midnight still shows the day this
    // was called.
    setVariable(QStringLiteral("today"), QDate::currentDate().toString(QStringLiteral("yyyy年M月d日")));
}

// Resolves a column, group or placeholder name to a table and field. The part before the first dot
// counts as a link name only when a link is so called; otherwise the whole name, dot included, is
// looked up in the print table. `out` is written on success only.
bool Report::bindField(const QString& name, Bound* out, QString* error) const {
    Bound b;
    QString field = name;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString link = name.left(dot);
        // The loop runs on after a match, so of several links with the same name the last one is
        // taken.
        for (std::size_t i = 0; i < links_.size(); ++i)
            if (links_[i].name.compare(link, Qt::CaseInsensitive) == 0) b.link = int(i);
        if (b.link >= 0) field = name.mid(dot + 1);
    }
    b.table = b.link >= 0 ? links_[std::size_t(b.link)].table : &table_;
    b.field = b.table->fieldIndex(field);
    if (b.field < 0) {
        if (error) *error = QStringLiteral("报表格式 %1 的列 %2 在打印表中不存在").arg(layout_.name, name);
        return false;
    }
    // The type and decimals are kept in the binding so that value() and the summing need not look
    // the field definition up for that each time.
    const FieldDef& f = b.table->fields()[std::size_t(b.field)];
    b.numeric = f.type == FieldType::Numeric || f.type == FieldType::Float;
    b.decimals = f.decimals;
    *out = b;
    return true;
}

namespace {

// Where each line goes: the page breaks, line by line. The same placing serves a report held
// whole and one whose lines come in pieces, so both print the same pages.
class Pager {
public:
    using Kind = Report::Kind;
    // The layout is kept by reference and must outlive the pager. `perPage` counts every printed
    // line: group headers, subtotals and the total as well as rows.
    Pager(const Layout& l, int perPage, bool grouped) : l_(l), perPage_(perPage), grouped_(grouped) {}

    // The lines one print-table line brings (`key`: its group's): `line(kind, group, startsPage)`
    // for each, and `group(number)` when a group starts, before its lines.
    template <class OnGroup, class OnLine>
    void row(const QString& key, OnGroup&& group, OnLine&& line) {
        // With 4 lines to a page, a group header and a footer, the keys A A B give header A, two
        // rows and subtotal A on page one; header B, the fifth line, starts page two and its row
        // follows it there.
        bool breakBefore = false;
        // Groups are runs of equal neighbouring keys, so A A B A makes three groups. The test of
        // any_ opens a group for the first line even when its key is empty, as key_ is then empty
        // too.
        if (grouped_ && (!any_ || key != key_)) {
            const int g = groups_;
            // The closing subtotal is reported before group(g), since the streamed report resets
            // its running sums in that callback and the subtotal still has to copy them.
            if (g > 0 && !l_.group.footer.isEmpty()) line(Kind::Subtotal, g - 1, place(false));
            ++groups_;
            group(g);
            breakBefore = l_.group.newPage;
            if (!l_.group.header.isEmpty()) {
                // A group header never stands alone at the foot of a page.
                if (onPage_ >= perPage_ - 1) breakBefore = true;
                line(Kind::GroupHeader, g, place(breakBefore));
                // The header has taken the break, so the row after it must not start another page.
                // Without a header the break stays pending and falls on the row itself.
                breakBefore = false;
            }
            key_ = key;
        }
        line(Kind::Row, -1, place(breakBefore));
        any_ = true;
    }
    // The lines after the last one.
    template <class OnLine>
    void end(OnLine&& line) {
        // The last group has no following key to close it, so its subtotal is placed here, ahead
        // of the total. When there were no rows nothing is placed at all.
        if (grouped_ && groups_ > 0 && !l_.group.footer.isEmpty()) line(Kind::Subtotal, groups_ - 1, place(false));
        if (any_ && !l_.total.isEmpty()) line(Kind::Total, 0, place(false));
    }

private:
    bool place(bool breakBefore) {
        const bool starts = onPage_ == perPage_ || (breakBefore && onPage_ > 0) || !started_;
        if (starts) {
            started_ = true;
            onPage_ = 0;
        }
        ++onPage_;
        return starts;
    }

    const Layout& l_;
    int perPage_;
    bool grouped_;
    bool started_ = false, any_ = false;
    // onPage_ is the number of lines on the current page. groups_ counts the groups opened so far,
    // so the open one has number groups_ - 1.
    int onPage_ = 0, groups_ = 0;
    QString key_;
};

bool anySum(const Layout& l) {
    for (const Column& c : l.columns)
        if (c.sum) return true;
    return false;
}

} // namespace

// Does the part of prepare() that needs no lines: key fields of the links, columns, group field
// and page capacity. The links come first because bindField() follows their table pointers, which
// are checked for null here. It may be called again, as each result is rebuilt.
bool Report::bind(QString* error) {
    linkOwn_.clear();
    linkOther_.clear();
    for (const Link& l : links_) {
        linkOwn_.push_back(table_.fieldIndex(l.ownKey));
        linkOther_.push_back(l.table ? l.table->fieldIndex(l.otherKey) : -1);
        if (!l.table || linkOwn_.back() < 0 || linkOther_.back() < 0) {
            if (error) *error = QStringLiteral("报表 %1 无法关联 %2").arg(layout_.name, l.name);
            return false;
        }
        // The lookup is built now, not on first use: pages are drawn on several threads at once.
        l.table->findFirstBytes(linkOther_.back(), std::string_view("0"));
    }
    cols_.clear();
    for (const Column& c : layout_.columns) {
        Bound b;
        if (!bindField(c.field, &b, error)) return false;
        cols_.push_back(b);
    }
    // A default Bound has field -1, which is what prepare() and the streamed report read as "not
    // grouped".
    group_ = Bound();
    if (!layout_.group.field.isEmpty() && !bindField(layout_.group.field, &group_, error)) return false;

    // Lines per page: what the body holds, or the layout's fixed count.
    const double body = footerTop() - bodyTop() - layout_.rowHeight; // less the headings
    // The small addition keeps a quotient such as 39.9999999, a rounding error away from 40, from
    // losing a line: 240 mm of body with 6 mm rows holds 40. At least one line is allowed however
    // little room is left.
    perPage_ =
        layout_.rowsPerPage > 0 ? layout_.rowsPerPage : std::max(1, int(std::floor(body / layout_.rowHeight + 1e-6)));
    return true;
}

// Walks the rows once, letting the pager decide the breaks while the callbacks record lines, page
// starts and groups, and adds up the sums alongside. Earlier results are cleared first, so it can
// be run again. Variables and the page offset are read when texts are filled, so they may still be
// set afterwards.
bool Report::prepare(QString* error) {
    if (!bind(error)) return false;
    const bool sums = anySum(layout_);
    const std::size_t ncols = cols_.size();
    totalSums_.assign(ncols, Decimal());
    lines_.clear();
    pageStart_.clear();
    groupFirst_.clear();
    groupSums_.clear();
    lines_.reserve(rows_.size() + 16);

    const bool grouped = group_.field >= 0;
    Pager pager(layout_, perPage_, grouped);
    // Both callbacks capture this by reference and read it while the pager runs, so it must stay
    // the position of the row being placed.
    int pos = 0;
    auto line = [&](Kind k, int group, bool startsPage) {
        // Taken before the push, so the stored index is that of the line which opens the page.
        if (startsPage) pageStart_.push_back(int(lines_.size()));
        lines_.push_back({k, k == Kind::Row ? pos : group});
    };
    for (; pos < int(rows_.size()); ++pos) {
        const int row = rows_[std::size_t(pos)];
        pager.row(
            grouped ? groupKey(row) : QString(),
            [&](int) {
                groupFirst_.push_back(pos);
                if (sums) groupSums_.emplace_back(ncols, Decimal());
            },
            line);
        // Must follow pager.row(), which may just have opened a new group: groupSums_.back() is
        // then the group this row belongs to.
        if (sums) {
            for (std::size_t c = 0; c < ncols; ++c) {
                // Only numeric columns read from the print table itself are added up; those read
                // through a link are passed over.
                if (!layout_.columns[c].sum || !cols_[c].numeric || cols_[c].link >= 0) continue;
                const Decimal v = table_.number(row, cols_[c].field);
                totalSums_[c] += v;
                if (grouped) groupSums_.back()[c] += v;
            }
        }
    }
    pager.end(line);
    return true;
}

QString Report::groupKey(int row) const { return groupKey(*group_.table, row); }

// Lines are grouped by the start of the field when the layout gives a length: with length 3,
// "10101" and "10102" share the key "101". A length of 0 compares the whole trimmed text.
QString Report::groupKey(const Table& t, int row) const {
    QString k = t.trimmed(row, group_.field);
    if (layout_.group.length > 0) k = k.left(layout_.group.length);
    return k;
}

// The range is half open, ending where the next page starts or, on the last page, at the end of
// lines_. A page out of range gives two null pointers, which a loop takes as empty; that includes
// page 0 of a report without lines, although pageCount() is then 1. The pointers hold until lines_
// changes.
std::pair<const Report::Line*, const Report::Line*> Report::pageLines(int page) const {
    if (page < 0 || page >= int(pageStart_.size())) return {nullptr, nullptr};
    const int from = pageStart_[std::size_t(page)];
    const int to = page + 1 < int(pageStart_.size()) ? pageStart_[std::size_t(page) + 1] : int(lines_.size());
    return {lines_.data() + from, lines_.data() + to};
}

int Report::firstRowOn(int page) const {
    auto [b, e] = pageLines(page);
    // Subtotals and totals are skipped, so a page that opens with the previous group's subtotal
    // takes its fields from the first row or header after it.
    for (const Line* l = b; l != e; ++l) {
        if (l->kind == Kind::Row) return l->ref;
        if (l->kind == Kind::GroupHeader) return groupFirst_[std::size_t(l->ref)];
    }
    return -1;
}

// `row` is a line number of the print table, not a position in rows_. The raw key bytes are looked
// up in the linked table; value() treats a negative result as no match.
int Report::linkedRow(int link, int row) const {
    const Link& l = links_[std::size_t(link)];
    return l.table->findFirstBytes(linkOther_[std::size_t(link)], table_.key(row, linkOwn_[std::size_t(link)]));
}

// `row` is a line number of the print table and is exchanged for the linked line when the field
// comes through a link. A missing linked line gives an empty text rather than a zero. A negative
// `decimals` means the field's own number of decimals.
QString Report::value(const Bound& b, int row, bool blankZero, int decimals) const {
    int r = row;
    if (b.link >= 0) {
        r = linkedRow(b.link, row);
        if (r < 0) return {};
    }
    if (b.numeric) {
        const Decimal v = b.table->number(r, b.field);
        if (blankZero && v.isZero()) return {};
        return QString::fromStdString(v.toString(decimals >= 0 ? decimals : b.decimals));
    }
    const FieldType t = b.table->fields()[std::size_t(b.field)].type;
    if (t == FieldType::Char) return b.table->text(r, b.field);
    return b.table->display(r, b.field);
}

QString Report::cell(const Line& line, int column) const {
    const Column& c = layout_.columns[std::size_t(column)];
    const Bound& b = cols_[std::size_t(column)];
    switch (line.kind) {
    case Kind::Row:
        // The line holds a position in rows_, which is turned into a table line here.
        return value(b, rows_[std::size_t(line.ref)], c.blankZero, c.decimals);
    case Kind::GroupHeader:
        return {};
    case Kind::Subtotal:
    case Kind::Total: {
        if (!c.sum || !b.numeric) return {};
        // The two line kinds read `ref` differently: a subtotal uses it to pick its group's sums,
        // while for a total it plays no part, as there is one set of totals.
        const Decimal v = line.kind == Kind::Total ? totalSums_[std::size_t(column)]
                          : groupSums_.empty()     ? Decimal()
                                                   : groupSums_[std::size_t(line.ref)][std::size_t(column)];
        if (c.blankZero && v.isZero()) return {};
        return QString::fromStdString(v.toString(c.decimals >= 0 ? c.decimals : b.decimals));
    }
    }
    return {};
}

// A name is tried as {page}, {pages}, a variable and then a field, so a variable hides a field of
// the same name. With an offset of 4, "{page}" on page 0 gives 5. Inserted values are not searched
// for further placeholders. An unknown name, or a field when `refRow` is -1, leaves nothing in its
// place.
QString Report::fill(const QString& text, int page, int refRow) const {
    if (!text.contains(QLatin1Char('{'))) return text;
    QString out;
    out.reserve(text.size() + 16);
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('{'), i);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open);
        // Without another complete pair of braces the rest of the text is copied as it is, a lone
        // opening brace included.
        if (close < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        if (name == QLatin1String("page")) {
            out += QString::number(offset_ + page + 1);
        } else if (name == QLatin1String("pages")) {
            out += QString::number(lastPageNumber());
        } else if (auto it = vars_.constFind(name); it != vars_.constEnd()) {
            out += *it;
        } else if (refRow >= 0) {
            Bound b;
            if (bindField(name, &b, nullptr)) out += value(b, rows_[std::size_t(refRow)], false, -1).trimmed();
        }
        i = close + 1;
    }
    return out;
}

// The title gets 1.8 times its type size: 18 points are 6.35 mm, so the band is 11.43 mm high. An
// empty title takes no room.
double Report::titleHeight() const { return layout_.title.isEmpty() ? 0 : layout_.titleSize * kPointMm * 1.8; }

double Report::bodyTop() const {
    return layout_.marginTop + titleHeight() + double(layout_.header.size()) * layout_.rowHeight;
}

double Report::footerTop() const {
    // A page of a fixed number of lines (a form) has its footer right under them.
    if (layout_.rowsPerPage > 0) return bodyTop() + layout_.rowHeight * (layout_.rowsPerPage + 1);
    // Otherwise the footer is measured up from the bottom margin, one row height for each footer
    // line, and bind() fits as many lines as it can above it.
    return layout_.pageHeight() - layout_.marginBottom - double(layout_.footer.size()) * layout_.rowHeight;
}

// Tries the layout with the user's changes, then the built-in one. The result refers to `table`
// and to the linked tables, which must outlive it.
std::unique_ptr<Report> makeReport(const Layout& builtIn, const QString& appDir, const Table& table,
                                   std::vector<Link> links, std::optional<std::vector<int>> rows, QString* warning,
                                   QString* error) {
    QString why;
    const Layout chosen = withOverrides(builtIn, appDir, &why);
    // The links and rows are copied here because the second attempt below may still need them;
    // that one can move them.
    auto r = std::make_unique<Report>(chosen, table, links, rows);
    if (why.isEmpty() && r->prepare(&why)) return r;
    if (warning)
        *warning = why.startsWith(QStringLiteral("报表格式文件"))
                       ? why
                       : QStringLiteral("报表格式文件 %1 有误（%2），已使用系统内置格式")
                             .arg(layoutFileName(builtIn.name), why);
    r = std::make_unique<Report>(builtIn, table, std::move(links), std::move(rows));
    if (!r->prepare(error)) return nullptr;
    return r;
}

// `shape` and `source` are held by reference and must outlive this object; the source is read in
// prepare() and again in parts().
StreamedReport::StreamedReport(Layout layout, const Table& shape, std::vector<Link> links, RowSource& source)
    : layout_(std::move(layout)), shape_(shape), links_(std::move(links)), source_(source) {}

StreamedReport::~StreamedReport() = default;

void StreamedReport::setOrganisation(const QString& vdwmc) {
    setVariable(QStringLiteral("vdwmc"), vdwmc);
    setVariable(QStringLiteral("today"), QDate::currentDate().toString(QStringLiteral("yyyy年M月d日")));
}

bool StreamedReport::bind(QString* error) {
    // The empty list of rows matters: without it the report would collect the lines of `shape`.
    // This report serves for its bound columns, group key and page capacity, and is not handed
    // out.
    bound_ = std::make_unique<Report>(layout_, shape_, links_, std::vector<int>{});
    return bound_->bind(error);
}

// First of two passes over the source: it runs the pager to learn the page count, which every part
// needs for {pages} before the last line has been read. No lines are kept.
bool StreamedReport::prepare(QString* error) {
    if (!bind(error)) return false;
    const Report& b = *bound_;
    const bool grouped = b.group_.field >= 0;
    const Table* keyTable = grouped && b.group_.link >= 0 ? b.group_.table : nullptr;
    Pager pager(layout_, b.perPage_, grouped);
    pages_ = rows_ = 0;
    auto line = [&](Report::Kind, int, bool startsPage) { pages_ += startsPage; };
    Table piece = shape_.emptyCopy();
    QString why;
    // Placing the lines needs only their groups.
    source_.willRead(grouped && !keyTable ? b.group_.field : RowSource::kNoField);
    if (!source_.rewind(&why)) {
        if (error) *error = why;
        return false;
    }
    while (source_.next(piece, &why)) {
        for (int r = 0; r < piece.rowCount(); ++r) {
            // Deleted lines are skipped here and in parts() alike; a difference would give the two
            // passes different page counts.
            if (piece.isDeleted(r)) continue;
            pager.row(
                grouped ? b.groupKey(keyTable ? *keyTable : piece, r) : QString(), [](int) {}, line);
            ++rows_;
        }
    }
    // next() returns false both at the end and on failure, so the message is what tells them
    // apart.
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    pager.end(line);
    return true;
}

// Second pass: the same pager places the lines again while they are copied into part reports. A
// part is handed over when the page after its last one starts, so 450 pages at 200 a part go out
// as 200, 200 and 50. Variables and the offset must be set before this. On false, earlier parts
// may already have gone to `take`, so what was made from them is incomplete.
bool StreamedReport::parts(int pagesPerPart, const std::function<bool(std::unique_ptr<Report>)>& take, QString* error) {
    auto failed = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!bound_) return failed(QStringLiteral("报表 %1 尚未准备").arg(layout_.name));
    const Report& b = *bound_;
    const bool grouped = b.group_.field >= 0;
    const Table* keyTable = grouped && b.group_.link >= 0 ? b.group_.table : nullptr;
    const bool sums = anySum(layout_);
    const std::size_t ncols = b.cols_.size();
    Pager pager(layout_, b.perPage_, grouped);

    // `totals` runs over the whole report, `groupSums` over the open group only, so memory does
    // not grow with the number of groups.
    std::vector<Decimal> totals(ncols, Decimal()), groupSums(ncols, Decimal());
    // The first lines of the first group and of the open one: a part shows their fields in a
    // group's header and subtotal captions, and those may fall on a later part than the line.
    std::string firstGroupLine, groupLine;
    std::unique_ptr<Report> part;
    std::vector<std::pair<int, int>> local; // group of the whole, group of the part
    int pagesDone = 0, partPages = 0;
    bool stopped = false;
    QString why;

    auto begin = [&]() -> bool {
        part.reset(new Report(layout_, std::make_unique<Table>(shape_.emptyCopy()), links_));
        part->vars_ = vars_;
        // pagesDone has not yet counted the page about to start, so a part begun after 200 pages
        // numbers its first page 201, plus any offset. lastPage_ makes {pages} show the end of the
        // whole report instead of the part's.
        part->offset_ = offset_ + pagesDone;
        part->lastPage_ = offset_ + pageCount();
        local.clear();
        partPages = 0;
        return part->bind(&why);
    };
    bool first = true;
    auto hand = [&]() {
        // Filled before the part is given away, since take() receives ownership of it.
        if (first) title_ = part->fill(layout_.title, 0, part->firstRowOn(0));
        first = false;
        if (!take(std::move(part))) stopped = true;
        part.reset();
        return !stopped;
    };
    // Copies one record into the part's own table and returns its position in the part's rows_,
    // which is what Line::ref and groupFirst_ hold.
    auto append = [&](std::string_view record) {
        Table& t = *part->own_;
        const int r = t.appendBlank();
        t.setRecord(r, record);
        part->rows_.push_back(r);
        return int(part->rows_.size()) - 1;
    };
    // Turns a group number of the whole report into one of the current part, adding the group on
    // first use. `g` must be 0 or the open group, the two whose first lines are kept. The copied
    // line goes into rows_ without an entry in lines_, so captions can read its fields but it is
    // not printed as a row.
    auto localGroup = [&](int g) {
        for (const auto& [whole, own] : local)
            if (whole == g) return own;
        const int own = int(part->groupFirst_.size());
        part->groupFirst_.push_back(append(g == 0 ? firstGroupLine : groupLine));
        if (sums) part->groupSums_.emplace_back(ncols, Decimal());
        local.emplace_back(g, own);
        return own;
    };
    const Table* piece = nullptr;
    int pieceRow = 0;
    bool ok = true;
    auto line = [&](Report::Kind k, int g, bool startsPage) {
        // One row can bring a subtotal, a header and itself; after a failure the remaining calls
        // must do nothing, as there may be no part to write to.
        if (!ok) return;
        if (startsPage) {
            // A part is closed only when another page starts, so parts hold whole pages and the
            // last one is still in hand when the pass ends.
            if (part && partPages >= pagesPerPart && !hand()) return void(ok = false);
            if (!part && !begin()) return void(ok = false);
            part->pageStart_.push_back(int(part->lines_.size()));
            ++partPages;
            ++pagesDone;
        }
        switch (k) {
        case Report::Kind::Row:
            part->lines_.push_back({k, append(piece->record(pieceRow))});
            break;
        case Report::Kind::GroupHeader:
            part->lines_.push_back({k, localGroup(g)});
            break;
        case Report::Kind::Subtotal: {
            // This comes first because it creates the sums slot filled on the next line. The sums
            // are complete by now: the closing row has been added, and the row that opens the next
            // group has not.
            const int own = localGroup(g);
            if (sums) part->groupSums_[std::size_t(own)] = groupSums;
            part->lines_.push_back({k, own});
            break;
        }
        case Report::Kind::Total:
            // The total's captions take their fields from the first group, which may have been
            // printed in a much earlier part; its saved line is copied into this one.
            if (grouped) localGroup(0);
            part->totalSums_ = totals;
            part->lines_.push_back({k, grouped ? localGroup(0) : 0});
            break;
        }
    };

    Table buffer = shape_.emptyCopy();
    source_.willRead(RowSource::kAllFields);
    if (!source_.rewind(&why)) return failed(why);
    while (ok && source_.next(buffer, &why)) {
        piece = &buffer;
        for (pieceRow = 0; ok && pieceRow < buffer.rowCount(); ++pieceRow) {
            if (buffer.isDeleted(pieceRow)) continue;
            pager.row(
                grouped ? b.groupKey(keyTable ? *keyTable : buffer, pieceRow) : QString(),
                [&](int g) {
                    // The bytes are copied because the buffer is refilled by the next read, while
                    // the group may run on for many pieces.
                    groupLine.assign(buffer.record(pieceRow));
                    if (g == 0) firstGroupLine = groupLine;
                    groupSums.assign(ncols, Decimal());
                },
                line);
            // Added after the row is placed, as in Report::prepare(): placing it may first have
            // copied the old group's sums and reset them.
            if (sums) {
                for (std::size_t c = 0; c < ncols; ++c) {
                    if (!layout_.columns[c].sum || !b.cols_[c].numeric || b.cols_[c].link >= 0) continue;
                    const Decimal v = buffer.number(pieceRow, b.cols_[c].field);
                    totals[c] += v;
                    if (grouped) groupSums[c] += v;
                }
            }
        }
    }
    if (stopped) return failed(QStringLiteral("已停止"));
    if (!why.isEmpty()) return failed(why);
    pager.end(line);
    if (stopped) return failed(QStringLiteral("已停止"));
    if (!ok) return failed(why);
    // Lines that no longer make the pages counted would number them wrongly.
    if (std::max(1, pagesDone) != pageCount())
        return failed(QStringLiteral("报表 %1 的内容在打印中有变动，请重新打印").arg(layout_.name));
    // The count check has passed, so having no part here means that there were no lines.
    if (!part && !begin()) return failed(why); // no lines: one empty page
    if (!hand()) return failed(QStringLiteral("已停止"));
    return true;
}

// As makeReport(), but trying the layout and reading the lines are kept apart, and the source must
// outlive the result as well.
std::unique_ptr<StreamedReport> makeStreamedReport(const Layout& builtIn, const QString& appDir, const Table& shape,
                                                   std::vector<Link> links, RowSource& source, QString* warning,
                                                   QString* error) {
    QString why;
    const Layout chosen = withOverrides(builtIn, appDir, &why);
    auto r = std::make_unique<StreamedReport>(chosen, shape, links, source);
    // Only a failure to bind leads to the built-in layout. Once the layout binds, a failure in
    // prepare() comes from reading the lines, which another layout would not cure, so it is
    // returned as the error.
    if (why.isEmpty() && r->bind(&why)) return r->prepare(error) ? std::move(r) : nullptr;
    if (warning)
        *warning = why.startsWith(QStringLiteral("报表格式文件"))
                       ? why
                       : QStringLiteral("报表格式文件 %1 有误（%2），已使用系统内置格式")
                             .arg(layoutFileName(builtIn.name), why);
    r = std::make_unique<StreamedReport>(builtIn, shape, std::move(links), source);
    if (!r->prepare(error)) return nullptr;
    return r;
}

} // namespace tess::report
