// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A layout bound to a print table, split into pages. Only what places the lines is kept (a few
// bytes per line and one number per page); the pages themselves are drawn one at a time
// (render.h), so a report of any length draws in bounded memory.
//
//     report::Report r(layout, dymxzku, {{"kmdmku", &codes, "材料编号", "材料编号"}});
//     r.setVariable("vdwmc", globals().vdwmc);
//     if (!r.prepare(&error)) ...
//     report::writePdf(r, "out.pdf", &error);

#ifndef Q_MOC_RUN
#include "platform/report/layout.h"
#include "store/table.h"
#endif

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tess::report {

// A table whose fields the columns may name as "<name>.<field>", found by the main table's key.
struct Link {
    QString name;
    const Table* table = nullptr;
    QString ownKey;   // field of the print table
    QString otherKey; // field of the linked table
};

class StreamedReport;

class Report {
public:
    // `rows`: the print table's lines in print order; without it every live line in stored order.
    Report(Layout layout, const Table& table, std::vector<Link> links = {}, std::optional<std::vector<int>> rows = {});

    void setVariable(const QString& name, const QString& value) { vars_.insert(name, value); }
    QString variable(const QString& name) const { return vars_.value(name); }
    // The variables every report may show: vdwmc (the organisation) and today (the print date).
    void setOrganisation(const QString& vdwmc);
    // The number of the first page minus one (the detail ledger's start page).
    void setPageOffset(int offset) { offset_ = offset; }

    // Binds the columns to fields and places the lines on pages; false with a message when a
    // column names a field the tables lack.
    bool prepare(QString* error);

    const Layout& layout() const { return layout_; }
    int lineRows() const { return int(rows_.size()); } // print-table lines, without subtotals
    int pageCount() const { return std::max(1, int(pageStart_.size())); }
    // The number {pages} shows: the last page's, of the whole report this may be a part of.
    int lastPageNumber() const { return lastPage_ >= 0 ? lastPage_ : offset_ + pageCount(); }
    int pageOffset() const { return offset_; }
    int linesPerPage() const { return perPage_; }

    enum class Kind : std::uint8_t { Row, GroupHeader, Subtotal, Total };
    struct Line {
        Kind kind;
        int ref; // Row: position in rows; GroupHeader / Subtotal: group number; Total: the first group
    };
    // The lines of page `page` (from 0).
    std::pair<const Line*, const Line*> pageLines(int page) const;

    // A cell as printed; for subtotal and total lines only the summed columns have values.
    QString cell(const Line& line, int column) const;
    // A text with its placeholders filled in, for page `page` (from 0); fields come from
    // `refRow` (a position in rows; -1 for none).
    QString fill(const QString& text, int page, int refRow) const;
    // The first print-table line on a page (position in rows), -1 when it has none.
    int firstRowOn(int page) const;
    // The first print-table line of group `group` (from 0), -1 when there is no such group.
    int groupFirstRow(int group) const {
        return group >= 0 && group < int(groupFirst_.size()) ? groupFirst_[std::size_t(group)] : -1;
    }

    // Geometry, millimetres from the paper's top-left corner.
    double titleHeight() const;
    double bodyTop() const;   // the column headings' top
    double footerTop() const; // where the footer lines start

private:
    friend class StreamedReport;
    // A part of a streamed report, over the lines of its own table.
    Report(Layout layout, std::unique_ptr<Table> own, std::vector<Link> links);
    struct Bound {
        const Table* table = nullptr;
        int field = -1;
        int link = -1; // index into links_, -1 for the print table
        int decimals = 0;
        bool numeric = false;
    };
    bool bindField(const QString& name, Bound* out, QString* error) const;
    int linkedRow(int link, int row) const;
    QString value(const Bound& b, int row, bool blankZero, int decimals) const;
    QString groupKey(int row) const;
    QString groupKey(const Table& t, int row) const;
    bool bind(QString* error);

    Layout layout_;
    std::unique_ptr<Table> own_; // a part's own lines
    const Table& table_;
    std::vector<Link> links_;
    std::vector<int> linkOwn_, linkOther_;
    std::vector<int> rows_;
    QHash<QString, QString> vars_;
    int offset_ = 0;
    int lastPage_ = -1;

    std::vector<Bound> cols_;
    Bound group_;
    int perPage_ = 1;
    std::vector<Line> lines_;
    std::vector<int> pageStart_; // first line of each page
    std::vector<int> groupFirst_;
    std::vector<std::vector<Decimal>> groupSums_; // per group, per column (summed ones)
    std::vector<Decimal> totalSums_;
};

// The lines of a print table too long to hold whole, in print order, a piece at a time.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Back to the first line.
    virtual bool rewind(QString* error) = 0;
    // What the pass after the next rewind reads of each line: every field (kAllFields), one field
    // (its index), or none (kNoField); a source may leave the others blank.
    static constexpr int kAllFields = -1, kNoField = -2;
    virtual void willRead(int field) { (void)field; }
    // The next lines into `piece` (emptied first; it has the print table's fields). False at the
    // end, or with `error` set when they cannot be made.
    virtual bool next(Table& piece, QString* error) = 0;
};

// A report whose lines come from a RowSource: placed on pages exactly as a Report over the same
// lines would be, and handed out as parts of a few hundred pages, each a Report of its own that
// draws as those pages of the whole. Memory stays that of a part whatever the length.
class StreamedReport {
public:
    // `shape`: a table with the print table's fields (its lines are not read).
    StreamedReport(Layout layout, const Table& shape, std::vector<Link> links, RowSource& source);
    ~StreamedReport();

    void setVariable(const QString& name, const QString& value) { vars_.insert(name, value); }
    void setOrganisation(const QString& vdwmc);
    void setPageOffset(int offset) { offset_ = offset; }

    // Binds the columns and counts the pages (a pass over the lines); false with a message when
    // a column names a field the tables lack or the lines cannot be made.
    bool prepare(QString* error);
    // Only the binding of prepare(), without the pass over the lines.
    bool bind(QString* error);
    const Layout& layout() const { return layout_; }
    int pageCount() const { return std::max(1, pages_); }
    int lineRows() const { return rows_; }

    // The parts in order, each of about `pages` pages (whole pages, at least one part), to `take`,
    // which may stop the run by returning false. False with `error` set when the lines cannot
    // be made, or when `take` stopped.
    bool parts(int pages, const std::function<bool(std::unique_ptr<Report>)>& take, QString* error);
    // The title as its first page shows it; known once the first part is made.
    const QString& title() const { return title_; }

private:
    Layout layout_;
    const Table& shape_;
    std::vector<Link> links_;
    RowSource& source_;
    QHash<QString, QString> vars_;
    int offset_ = 0;
    int pages_ = 0, rows_ = 0;
    QString title_;
    std::unique_ptr<Report> bound_; // the columns bound, over no lines
};

// The built-in layout amended by its file in `appDir`, bound to the table and paginated. A layout
// file that is damaged, or names a field the tables lack, leaves the built-in layout, with the
// message for the user in `warning`. Null with a message when the built-in layout cannot bind.
std::unique_ptr<Report> makeReport(const Layout& builtIn, const QString& appDir, const Table& table,
                                   std::vector<Link> links, std::optional<std::vector<int>> rows, QString* warning,
                                   QString* error);
// The same for a report whose lines come in pieces, its pages counted.
std::unique_ptr<StreamedReport> makeStreamedReport(const Layout& builtIn, const QString& appDir, const Table& shape,
                                                   std::vector<Link> links, RowSource& source, QString* warning,
                                                   QString* error);

} // namespace tess::report
