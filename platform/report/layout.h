// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A report layout as data: the page, its header and footer texts, the column band, group breaks
// with subtotals, and a grand total. Every printed report of the system is one such declaration
// (built in), which a file in the application folder may amend:
//
//     <base name>.json, e.g. 明细帐报表.json — any subset of the keys of `toJson()`; a "columns"
//     list replaces the column band, each entry naming a field of the print table (or
//     "<link>.<field>" of a linked table) and taking what it leaves out from the built-in column
//     of the same field.
//
// Texts may hold placeholders {NAME}: a variable handed to the report (vdwmc, BT1, SJ, HJDX …),
// {page} and {pages}, or else a field of the page's first line (the group's first line in a
// group header).

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tess::report {

enum class Align { Left, Center, Right };

struct Column {
    QString field; // a field of the print table, or "<link>.<field>"
    QString heading;
    double width = 20; // millimetres
    Align align = Align::Left;
    int decimals = -1; // numbers: -1 takes the field's own decimals
    bool blankZero = false;
    bool sum = false; // added up in group subtotals and the grand total
};

// Left, centred and right text of one line of the page header or footer.
struct Band {
    QString left, center, right;
    bool empty() const { return left.isEmpty() && center.isEmpty() && right.isEmpty(); }
};

// Builders for the built-in layouts: a text column; a figure (right-aligned, empty when 0,
// added up in subtotals with `sum`); a header or footer line.
Column column(const char* field, const char* heading, double width, Align align = Align::Left);
Column figure(const char* field, const char* heading, double width, bool sum = false);
Band band(const char* left, const char* center, const char* right);

struct Group {
    QString field;        // empty: no groups
    int length = 0;       // compare only the first characters of the trimmed value; 0 = all
    bool newPage = false; // each group starts on a page of its own
    QString header;       // a line above the group's first line; empty: none
    QString footer;       // the subtotal line's caption; empty: no subtotal line
};

struct Layout {
    QString name;                                                                // the base name of the layout file
    bool landscape = false;                                                      // A4 either way
    double marginLeft = 15, marginTop = 12, marginRight = 12, marginBottom = 12; // mm
    QString fontFamily = QStringLiteral("Noto Sans CJK SC");
    double fontSize = 9; // points, for the lines
    double titleSize = 16;
    QString title;
    std::vector<Band> header; // lines under the title
    std::vector<Column> columns;
    double rowHeight = 6.5; // mm, lines and column headings alike
    int rowsPerPage = 0;    // 0: as many as fit; else exactly this many, blank rows ruled
    Group group;
    QString total;            // the grand total line's caption; empty: none
    std::vector<Band> footer; // under the lines, at the bottom of the page

    // Width of the column band, mm; and of the page's writing area.
    double bandWidth() const;
    double pageWidth() const { return landscape ? 297.0 : 210.0; }
    double pageHeight() const { return landscape ? 210.0 : 297.0; }

    QJsonObject toJson() const;
    // This layout amended by a layout file's object; nullopt with the reason in `error` when a
    // key holds a value of the wrong kind.
    std::optional<Layout> amended(const QJsonObject& o, QString* error) const;
};

// The built-in layout amended by `<base name>.json` in `appDir` (found without regard to case)
// when there is one. A file that is not a sound layout leaves the built-in one, with the
// message for the user in `warning`:
// "报表格式文件 <file> 有误（<reason>），已使用系统内置格式".
Layout withOverrides(const Layout& builtIn, const QString& appDir, QString* warning);

// The file name a layout is looked for under.
QString layoutFileName(const QString& baseName);

} // namespace tess::report
