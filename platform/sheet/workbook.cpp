// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sheet/workbook.h"

#include "store/cores.h"
#include "store/inorder.h"
#include "store/ownfiles.h"
#include "store/gbk.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess::sheet {

namespace {

// ---------------------------------------------------------------- cells

// "A", "B", … "XFD": the letters of every column a sheet can have.
const std::vector<std::string>& columnLetters() {
    // Built on first use and shared from then on. A local static is initialised once even when
    // several worker threads arrive together.
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> v(16384);
        for (int c = 0; c < 16384; ++c) {
            std::string s;
            // The digits run from 1 to 26 with no zero, hence the n - 1. For c = 27, n = 28 gives
            // B, then n = 1 puts A in front: "AB".
            for (int n = c + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
            v[std::size_t(c)] = s;
        }
        return v;
    }();
    return letters;
}

void appendInt(std::string& out, unsigned long long v) {
    // Digits are filled in from the buffer's end, so they need no reversing; 24 bytes hold the 20
    // digits of the largest 64-bit value. The do loop lets zero come out as "0".
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    out.append(p, std::size_t(buf + sizeof buf - p));
}

// Text for an XML element: markup characters escaped, control characters written the way
// spreadsheet applications read them back (_xHHHH_).
void appendEscaped(std::string& out, std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = std::uint8_t(s[i]);
        const char* rep = nullptr;
        char ctl[8];
        if (c == '&')
            rep = "&amp;";
        else if (c == '<')
            rep = "&lt;";
        else if (c == '>')
            rep = "&gt;";
        else if (c < 0x20 && c != '\t' && c != '\n') {
            std::snprintf(ctl, sizeof ctl, "_x%04X_", unsigned(c));
            rep = ctl;
        } else
            continue;
        out.append(s.data() + from, i - from);
        out.append(rep);
        from = i + 1;
    }
    out.append(s.data() + from, s.size() - from);
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The day number a spreadsheet stores for a date (1900 date system, its leap-year bug included).
long long serialOf(const QDate& d) {
    // Day 0 is 31 December 1899, so 1 January 1900 is 1 and 28 February is 59. 1 March is 60 days
    // on and is stored as 61.
    static const qint64 epoch = QDate(1899, 12, 31).toJulianDay();
    long long n = d.toJulianDay() - epoch;
    // The system counts a 29 February 1900 that never was.
    if (n > 59) ++n;
    return n;
}

// Widths of the printable ASCII characters (from the space) in the workbook font (Noto Sans
// CJK SC), in tenths of its digit's width, rounded up.
constexpr std::uint8_t kAsciiTenths[95] = {5,  6,  9,  10, 10, 17, 13, 6,  7,  7,  9,  10, 6,  7,  6,  8,  10, 10, 10,
                                           10, 10, 10, 10, 10, 10, 10, 6,  6,  10, 10, 10, 9,  18, 11, 12, 12, 13, 11,
                                           10, 13, 14, 6,  10, 12, 10, 15, 14, 14, 12, 14, 12, 11, 11, 13, 11, 16, 11,
                                           10, 11, 7,  8,  7,  10, 11, 11, 11, 12, 10, 12, 10, 6,  11, 11, 5,  5,  10,
                                           6,  17, 11, 11, 12, 12, 7,  9,  7,  11, 10, 15, 9,  10, 9,  7,  5,  7,  10};
// Any other character: an ideograph is 1.8 digits in the workbook font; 2 leaves room for the
// font a reader without it puts in its place.
constexpr unsigned kWideTenths = 20;

// Tenths of a digit per byte of UTF-8: printable ASCII as above, a lead byte one whole
// character, continuation and control bytes nothing.
const std::array<std::uint8_t, 256>& byteTenths() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int c = 0x20; c < 0x7F; ++c) t[std::size_t(c)] = kAsciiTenths[c - 0x20];
        for (int c = 0xC0; c < 0x100; ++c) t[std::size_t(c)] = kWideTenths;
        return t;
    }();
    return table;
}

// How wide a line shows, in tenths of a digit, without the blanks that end it (text fields
// are written as stored, padded with blanks).
unsigned lineTenths(std::string_view utf8) {
    while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
    const auto& t = byteTenths();
    unsigned w = 0;
    for (const char c : utf8) w += t[std::uint8_t(c)];
    return w;
}

// How wide a text shows: its widest line.
unsigned textTenths(std::string_view utf8) {
    unsigned widest = 0;
    for (std::size_t nl; (nl = utf8.find('\n')) != std::string_view::npos; utf8.remove_prefix(nl + 1))
        widest = std::max(widest, lineTenths(utf8.substr(0, nl)));
    return std::max(widest, lineTenths(utf8));
}

// appendEscaped, measuring the text (textTenths) in the same pass over it: one table gives
// each byte's width and whether it needs care (markup, control characters, line ends).
unsigned appendEscapedMeasured(std::string& out, std::string_view s) {
    static constexpr std::uint8_t kCare = 0x80;
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t = byteTenths();
        for (int c = 0; c < 0x20; ++c)
            if (c != '\t') t[std::size_t(c)] |= kCare;
        for (const char c : {'&', '<', '>'}) t[std::uint8_t(c)] |= kCare;
        return t;
    }();
    // Blanks at the end are not measured and need no escaping.
    std::size_t end = s.size();
    while (end > 0 && s[end - 1] == ' ') --end;
    unsigned w = 0;
    bool lines = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = std::uint8_t(s[i]);
        const std::uint8_t e = table[c];
        w += e & 0x7F;
        if (!(e & kCare)) continue;
        const char* rep;
        char ctl[8];
        if (c == '&')
            rep = "&amp;";
        else if (c == '<')
            rep = "&lt;";
        else if (c == '>')
            rep = "&gt;";
        else if (c == '\n') {
            lines = true;
            continue;
        } else {
            std::snprintf(ctl, sizeof ctl, "_x%04X_", unsigned(c));
            rep = ctl;
        }
        out.append(s.data() + from, i - from);
        out.append(rep);
        from = i + 1;
    }
    out.append(s.data() + from, s.size() - from);
    return lines ? textTenths(s) : w;
}

} // namespace

void Extent::merge(const Extent& o) {
    lastRow = std::max(lastRow, o.lastRow);
    lastColumn = std::max(lastColumn, o.lastColumn);
    if (o.widths.size() > widths.size()) widths.resize(o.widths.size(), 0);
    for (std::size_t c = 0; c < o.widths.size(); ++c) widths[c] = std::max(widths[c], o.widths[c]);
}

void SheetXml::openRow() {
    // The row element is opened by its first cell, so a row without cells gets nothing from here;
    // later cells find open_ set.
    if (open_) return;
    out_.append("<row r=\"");
    appendInt(out_, unsigned(row_));
    out_.append("\">");
    open_ = true;
}

void SheetXml::cell(int column, Style style, const char* type) {
    openRow();
    extent_.cell(row_, column);
    out_.append("<c r=\"");
    out_.append(columnLetters()[std::size_t(column)]);
    appendInt(out_, unsigned(row_));
    out_.push_back('"');
    if (style != Style::General) {
        out_.append(" s=\"");
        appendInt(out_, unsigned(style));
        out_.push_back('"');
    }
    if (type) {
        out_.append(" t=\"");
        out_.append(type);
        out_.push_back('"');
    }
}

void SheetXml::text(int column, std::string_view utf8, Style style) {
    if (const auto nul = utf8.find('\0'); nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    if (utf8.empty()) {
        // An empty text is a blank cell, kept only for its format.
        if (style != Style::General) {
            cell(column, style, nullptr);
            out_.append("/>");
        }
        return;
    }
    cell(column, style, "inlineStr");
    if (isXmlSpace(utf8.front()) || isXmlSpace(utf8.back()))
        out_.append("><is><t xml:space=\"preserve\">");
    else
        out_.append("><is><t>");
    extent_.widen(column, appendEscapedMeasured(out_, utf8));
    out_.append("</t></is></c>");
}

void SheetXml::gbkText(int column, std::string_view gbk, Style style) {
    // scratch_ is kept between calls so that its memory is reused; it has to be emptied first
    // because the conversion appends to it.
    scratch_.clear();
    gbk::appendUtf8(gbk, scratch_);
    text(column, scratch_, style);
}

void SheetXml::number(int column, const Decimal& value, Style style) {
    cell(column, style, nullptr);
    out_.append("><v>");
    // Digits of the magnitude, then the point placed; trailing zeros of the fraction dropped.
    const bool neg = value.units() < 0;
    unsigned long long mag =
        neg ? 0ULL - static_cast<unsigned long long>(value.units()) : static_cast<unsigned long long>(value.units());
    int scale = value.scale();
    while (scale > 0 && mag % 10 == 0) {
        mag /= 10;
        --scale;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    while (n <= scale) digits[n++] = '0';
    if (neg) out_.push_back('-');
    for (int i = n - 1; i >= 0; --i) {
        out_.push_back(digits[i]);
        if (i == scale && scale > 0) out_.push_back('.');
    }
    out_.append("</v></c>");
    // As shown: a fixed format pads the decimals to its own count.
    const int shownDecimals = style >= Style::Fixed0 ? int(style) - int(Style::Fixed0) : scale;
    const int integerDigits = n - scale;
    extent_.widen(column, unsigned(10 * (integerDigits + (shownDecimals > 0 ? shownDecimals : 0)) + (neg ? 7 : 0) +
                                   (shownDecimals > 0 ? 6 : 0)));
}

void SheetXml::date(int column, const QDate& value, Style style) {
    if (!value.isValid()) return;
    cell(column, style, nullptr);
    out_.append("><v>");
    const long long n = serialOf(value);
    if (n < 0) out_.push_back('-');
    appendInt(out_, static_cast<unsigned long long>(n < 0 ? -n : n));
    out_.append("</v></c>");
    extent_.widen(column, 8 * 10 + 2 * 7); // yyyy-mm-dd
}

void SheetXml::logical(int column, bool value) {
    cell(column, Style::General, "b");
    out_.append(value ? "><v>1</v></c>" : "><v>0</v></c>");
    extent_.widen(column, value ? 44 : 52); // TRUE, FALSE
}

namespace {

// ---------------------------------------------------------------- package parts

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void appendAttr(std::string& out, const QString& text) {
    QByteArray u = text.toUtf8();
    std::string s(u.constData(), std::size_t(u.size()));
    std::string esc;
    for (char c : s) {
        if (c == '"')
            esc += "&quot;";
        else
            esc.push_back(c);
    }
    appendEscaped(out, esc);
}

// Widths as the spreadsheet stores them: characters of the default font's digit (7 pixels)
// plus 5 pixels of padding, in 1/256 of a character.
double storedWidth(double width) {
    // For 8.43: int(59.01 + 0.5) + 5 = 64 pixels, 64 / 7 * 256 = 2340.57, cut to 2340, and 2340 /
    // 256 = 9.140625. Below one character the padding is scaled in, at 12 pixels per unit, so both
    // formulas give 12 pixels at a width of 1.
    const int pixels = width < 1 ? int(width * 12 + 0.5) : int(width * 7 + 0.5) + 5;
    return double(int(double(pixels) / 7 * 256)) / 256;
}
// Stands in where a column gives no positive width. Such a column is still listed, for its style,
// but is not marked as having a custom width.
constexpr double kDefaultWidth = 8.43;

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.16g", v);
    return buf;
}

// Room left beside a cell's widest text, so it reads clear of the grid lines.
constexpr double kFitMargin = 0.5;
constexpr double kMaxWidth = 255;

// The head of a sheet's XML, up to and with <sheetData>, for the cells `extent` found; without
// an extent, the longest head the sheet could have (every listed column sized, the largest
// range), which is the room kept for it before its rows are written.
std::string sheetHead(const SheetPlan& s, bool first, const Extent* extent) {
    std::string x = kXmlHead;
    x += "<worksheet xmlns=\"";
    x += kMain;
    x += "\" xmlns:r=\"";
    x += kRel;
    x += "\"><dimension ref=\"";
    if (!extent)
        x += "A1:XFD1048576";
    else if (extent->lastRow == 0 || extent->lastColumn < 0)
        x += "A1";
    else
        x +=
            "A1:" + columnLetters()[std::size_t(std::min(extent->lastColumn, 16383))] + std::to_string(extent->lastRow);
    x += "\"/><sheetViews><sheetView ";
    if (first) x += "tabSelected=\"1\" ";
    x += "workbookViewId=\"0\"";
    if (s.frozenRows > 0) {
        const std::string cellRef = "A" + std::to_string(s.frozenRows + 1);
        x += "><pane ySplit=\"" + std::to_string(s.frozenRows) + "\" topLeftCell=\"" + cellRef +
             "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"" + cellRef +
             "\" sqref=\"" + cellRef + "\"/></sheetView>";
    } else {
        x += "/>";
    }
    x += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    std::vector<std::pair<int, Column>> cols = s.columns;
    std::sort(cols.begin(), cols.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool any = false;
    int last = -1;
    for (const auto& [c, col] : cols) {
        if (c < 0 || c >= 16384 || c == last) continue;
        last = c;
        if (!any) x += "<cols>";
        any = true;
        double width = col.width > 0 ? col.width : 0;
        if (extent && std::size_t(c) < extent->widths.size() && extent->widths[std::size_t(c)] > 0) {
            const double fitted = extent->widths[std::size_t(c)] / 10.0 + kFitMargin;
            width = std::max(width > 0 ? width : kDefaultWidth, fitted);
        }
        width = std::min(width, kMaxWidth);
        const std::string k = std::to_string(c + 1);
        // The longest a width can be written: three digits and eight decimals (1/256).
        x += "<col min=\"" + k + "\" max=\"" + k + "\" width=\"" +
             (extent ? number(storedWidth(width > 0 ? width : kDefaultWidth)) : std::string("000.00000000")) + "\"";
        if (col.style != Style::General) x += " style=\"" + std::to_string(int(col.style)) + "\"";
        if (!extent || (width > 0 && width != kDefaultWidth)) x += " customWidth=\"1\"";
        x += "/>";
    }
    if (any) x += "</cols>";
    x += "<sheetData>";
    return x;
}

// The head padded with blanks (between elements, where XML allows them) to `size` bytes.
std::string paddedHead(std::string head, std::size_t size) {
    constexpr std::string_view data = "<sheetData>";
    if (head.size() < size) head.insert(head.size() - data.size(), size - head.size(), ' ');
    return head;
}

constexpr const char* kSheetTail =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";

// The workbook's font is one that holds simplified Chinese and is installed with the program
// (fonts-noto-cjk): a spreadsheet application then sets it for East-Asian text too, instead of
// its own default East-Asian face, which on many desktops is a Japanese one. The GB2312
// character set lets applications without the font stand in a Chinese one.
constexpr const char* kFont =
    "<font><sz val=\"11\"/><name val=\"Noto Sans CJK SC\"/><family val=\"2\"/><charset val=\"134\"/></font>";

std::string styles() {
    std::string x = kXmlHead;
    x += "<styleSheet xmlns=\"";
    x += kMain;
    x += "\"><numFmts count=\"10\"><numFmt numFmtId=\"164\" formatCode=\"@\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/>";
    // Fixed decimals 1 and 3 to 9; 0 and 2 are the built-in formats 1 ("0") and 2 ("0.00").
    int id = 166;
    std::vector<int> fixedIds(10);
    fixedIds[0] = 1;
    fixedIds[2] = 2;
    for (int d = 1; d <= 9; ++d) {
        if (d == 2) continue;
        fixedIds[std::size_t(d)] = id;
        x += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"0." + std::string(std::size_t(d), '0') +
             "\"/>";
        ++id;
    }
    x += "</numFmts><fonts count=\"1\">";
    x += kFont;
    x += "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
         "<diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"13\">"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    for (int d = 0; d <= 9; ++d)
        x += "<xf numFmtId=\"" + std::to_string(fixedIds[std::size_t(d)]) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return x;
}

// `sheets` is the number of sheet parts in the zip, which is lower than the number planned when
// the export was stopped early. Naming a part that is not there would make the package invalid.
std::string contentTypes(int sheets) {
    std::string x = kXmlHead;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    for (int i = 1; i <= sheets; ++i)
        x += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    x += "</Types>";
    return x;
}

std::string packageRels() {
    std::string x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" Target=\"xl/workbook.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
    return x;
}

std::string workbookRels(int sheets) {
    std::string x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 1; i <= sheets; ++i)
        x += "<Relationship Id=\"rId" + std::to_string(i) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet" +
             std::to_string(i) + ".xml\"/>";
    x += "<Relationship Id=\"rId" + std::to_string(sheets + 1) +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>";
    return x;
}

// `count` may be lower than sheets.size() after an early stop, but must not exceed it. The flag at
// the end asks the application to recalculate on opening.
std::string workbookXml(const std::vector<SheetPlan>& sheets, int count) {
    std::string x = kXmlHead;
    x += "<workbook xmlns=\"";
    x += kMain;
    x += "\" xmlns:r=\"";
    x += kRel;
    x += "\"><workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
         "windowHeight=\"9660\"/></bookViews><sheets>";
    for (int i = 0; i < count; ++i) {
        x += "<sheet name=\"";
        appendAttr(x, sheets[std::size_t(i)].name);
        x += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    }
    x += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    return x;
}

std::string appXml(const std::vector<SheetPlan>& sheets, int count) {
    std::string x = kXmlHead;
    x += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>Tessaline</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
         "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
         "</vt:variant><vt:variant><vt:i4>" +
         std::to_string(count) + "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
         std::to_string(count) + "\" baseType=\"lpstr\">";
    for (int i = 0; i < count; ++i) {
        x += "<vt:lpstr>";
        appendAttr(x, sheets[std::size_t(i)].name);
        x += "</vt:lpstr>";
    }
    x += "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
         "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
    return x;
}

std::string coreXml() {
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    std::string x = kXmlHead;
    x += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created "
         "xsi:type=\"dcterms:W3CDTF\">" +
         now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
         "</dcterms:modified></cp:coreProperties>";
    return x;
}

// ---------------------------------------------------------------- deflate

// Level 1: the sheets' XML is so repetitive that the fastest level packs it nearly as tight.
constexpr int kLevel = 1;

struct Deflated {
    std::string bytes; // a run of deflate blocks ending on a byte boundary (not final)
    uLong crc = 0;
    std::uint64_t rawSize = 0;
    Extent extent; // of a sheet piece's cells
};

class Deflater {
public:
    // Negative window bits ask for raw deflate without the zlib header and checksum, which is what
    // a zip entry holds.
    Deflater() { ok_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    // z_ points to state that zlib has allocated; a copy would free it twice.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates `raw` on its own (no history from earlier pieces), so pieces deflated apart can
    // be joined into one stream.
    bool run(std::string_view raw, Deflated* out) {
        // The reset drops the history of the previous piece, so the stream can be reused without
        // allocating it again.
        if (!ok_ || deflateReset(&z_) != Z_OK) return false;
        out->crc = crc32_z(0, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
        out->rawSize = raw.size();
        // Into a buffer kept by this deflater, then copied at its size: the pieces waiting
        // their turn hold only their deflated bytes.
        buffer_.resize(deflateBound(&z_, uLong(raw.size())) + 16);
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
        // zlib counts input and output in uInt, so a piece and the buffer for it must each stay
        // below 4 GiB.
        z_.avail_in = uInt(raw.size());
        z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
        z_.avail_out = uInt(buffer_.size());
        // A sync flush pushes out all pending output and ends on a byte boundary without marking
        // the last block. Z_FINISH would end the stream here, and a reader would ignore the pieces
        // that follow.
        const int rc = deflate(&z_, Z_SYNC_FLUSH);
        if (rc != Z_OK || z_.avail_in != 0) return false;
        out->bytes.assign(buffer_.data(), buffer_.size() - z_.avail_out);
        return true;
    }

private:
    z_stream z_{};
    std::string buffer_;
    bool ok_ = false;
};

// The empty final block that closes a stream of joined pieces.
constexpr char kFinalBlock[] = {0x03, 0x00};

// ---------------------------------------------------------------- the zip file

QString why(int err) {
    switch (err) {
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EFBIG:
        return QStringLiteral("文件过大");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    default:
        return QStringLiteral("系统错误 %1").arg(err);
    }
}

// The zip format stores numbers with the low byte first: 0x0800 is written as 00 08.
void put16(std::string& b, unsigned v) {
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

class ZipFile {
public:
    explicit ZipFile(int fd) : fd_(fd) {}

    bool ok() const { return err_ == 0 && !tooLarge_; }
    int err() const { return err_; }
    bool tooLarge() const { return tooLarge_; }

    void begin(const std::string& name) {
        Entry e;
        e.name = name;
        e.offset = offset_;
        entries_.push_back(e);
        std::string h;
        put32(h, 0x04034b50);
        put16(h, 20);     // version needed
        put16(h, 0x0800); // names in UTF-8
        put16(h, 8);      // deflate
        put16(h, 0);      // time 00:00
        put16(h, 0x0021); // date 1980-01-01
        put32(h, 0);      // crc, sizes: filled in at end()
        put32(h, 0);
        put32(h, 0);
        put16(h, unsigned(name.size()));
        put16(h, 0);
        h += name;
        write(h);
        crc_ = 0;
        raw_ = 0;
        packed_ = 0;
        headRaw_ = 0;
    }
    // Keeps room at the start of the entry for `raw` bytes stored as they are (deflate's
    // stored blocks), filled in by end(): what goes first is known only once the rest is written.
    void reserve(std::size_t raw) {
        headRaw_ = raw;
        headOffset_ = offset_;
        write(std::string(storedSize(raw), '\0'));
    }
    void data(const Deflated& d) {
        write(d.bytes);
        crc_ = raw_ == 0 ? d.crc : crc32_combine(crc_, d.crc, z_off_t(d.rawSize));
        raw_ += d.rawSize;
        packed_ += d.bytes.size();
    }
    // Ends the entry; `head` fills the room reserve() kept, and must be just as long.
    void end(std::string_view head = {}) {
        write(std::string_view(kFinalBlock, 2));
        packed_ += 2;
        if (headRaw_ > 0 && ok()) {
            const std::string stored = storedBlocks(head);
            if (head.size() != headRaw_)
                err_ = EINVAL;
            else if (::pwrite(fd_, stored.data(), stored.size(), off_t(headOffset_)) != ssize_t(stored.size()))
                err_ = errno ? errno : EIO;
            const uLong headCrc = crc32_z(0, reinterpret_cast<const Bytef*>(head.data()), head.size());
            crc_ = raw_ == 0 ? headCrc : crc32_combine(headCrc, crc_, z_off_t(raw_));
            raw_ += headRaw_;
            packed_ += stored.size();
        }
        Entry& e = entries_.back();
        e.crc = std::uint32_t(crc_);
        e.packed = packed_;
        e.raw = raw_;
        if (packed_ > 0xFFFFFFFFu || raw_ > 0xFFFFFFFFu || e.offset > 0xFFFFFFFFu) {
            tooLarge_ = true;
            return;
        }
        std::string f;
        put32(f, e.crc);
        put32(f, std::uint32_t(packed_));
        put32(f, std::uint32_t(raw_));
        if (ok() && ::pwrite(fd_, f.data(), f.size(), off_t(e.offset + 14)) != ssize_t(f.size()))
            err_ = errno ? errno : EIO;
    }
    void whole(const std::string& name, const std::string& content, Deflater& z) {
        Deflated d;
        if (!z.run(content, &d)) {
            err_ = ENOMEM;
            return;
        }
        begin(name);
        data(d);
        end();
    }
    void finish() {
        const std::uint64_t start = offset_;
        std::string cd;
        for (const Entry& e : entries_) {
            put32(cd, 0x02014b50);
            put16(cd, 20); // made by
            put16(cd, 20);
            put16(cd, 0x0800);
            put16(cd, 8);
            put16(cd, 0);
            put16(cd, 0x0021);
            put32(cd, e.crc);
            put32(cd, std::uint32_t(e.packed));
            put32(cd, std::uint32_t(e.raw));
            put16(cd, unsigned(e.name.size()));
            put16(cd, 0);
            put16(cd, 0);
            put16(cd, 0);
            put16(cd, 0);
            put32(cd, 0);
            put32(cd, std::uint32_t(e.offset));
            cd += e.name;
        }
        std::string end;
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, unsigned(entries_.size()));
        put16(end, unsigned(entries_.size()));
        put32(end, std::uint32_t(cd.size()));
        put32(end, std::uint32_t(start));
        put16(end, 0);
        if (start + cd.size() > 0xFFFFFFFFu || entries_.size() > 0xFFFF) tooLarge_ = true;
        write(cd);
        write(end);
    }

private:
    static std::size_t storedSize(std::size_t raw) { return raw + 5 * ((raw + 65534) / 65535); }
    // Deflate's stored blocks (not final) holding `raw`: each a header byte, its length and
    // that length's complement, then at most 65,535 bytes as they are.
    static std::string storedBlocks(std::string_view raw) {
        std::string out;
        out.reserve(storedSize(raw.size()));
        for (std::size_t from = 0; from < raw.size(); from += 65535) {
            const std::size_t n = std::min<std::size_t>(65535, raw.size() - from);
            out.push_back('\0');
            put16(out, unsigned(n));
            put16(out, unsigned(~n & 0xFFFF));
            out.append(raw.substr(from, n));
        }
        return out;
    }
    struct Entry {
        std::string name;
        std::uint64_t offset = 0, packed = 0, raw = 0;
        std::uint32_t crc = 0;
    };
    void write(std::string_view b) {
        if (!ok()) return;
        const char* p = b.data();
        std::size_t n = b.size();
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                err_ = errno;
                return;
            }
            p += w;
            n -= std::size_t(w);
        }
        offset_ += b.size();
    }
    int fd_;
    int err_ = 0;
    bool tooLarge_ = false;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
    uLong crc_ = 0;
    std::uint64_t raw_ = 0, packed_ = 0;
    std::size_t headRaw_ = 0;
    std::uint64_t headOffset_ = 0;
};

// ---------------------------------------------------------------- pieces side by side

std::atomic<int> threadSetting{0};

// One piece of one sheet. The first piece carries the sheet's head and the last its tail; a sheet
// with a single piece has both flags set.
struct Job {
    int sheet = 0;
    int piece = 0;
    bool first = false, last = false;
};

// A temporary file beside the target, removed unless it was renamed over the target.
class TempFile {
public:
    // The file lies in the target's own folder because rename cannot move between file systems.
    // mkstemp puts the final name into path_ in place of the X's, and that name is used later for
    // the rename or the removal.
    explicit TempFile(const QString& target) {
        const QFileInfo info(target);
        target_ = QFile::encodeName(info.absoluteFilePath());
        dir_ = QFile::encodeName(info.absolutePath());
        path_ = dir_ + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) err_ = errno;
        created_ = fd_ >= 0;
    }
    // created_ is kept apart from fd_ because commit() closes the descriptor before the rename; if
    // the rename fails, the file must still be removed.
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !renamed_) ::unlink(path_.constData());
    }
    int fd() const { return fd_; }
    int err() const { return err_; }
    // Flushes, closes and renames over the target; false with errno in err().
    bool commit() {
        // Keep the permissions of the file being replaced; a new file gets the usual ones.
        struct stat st {};
        // mkstemp creates the file for its owner alone, so the permissions have to be set before
        // it takes the target's place.
        if (::stat(target_.constData(), &st) == 0) {
            ::fchmod(fd_, st.st_mode & 07777);
        } else {
            // The mask can be read only by setting it, so it is set to 0 and put back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd_, 0666 & ~mask);
        }
        // The data must reach the disk before the rename; otherwise a power loss could leave the
        // target's name on an incomplete file. err_ keeps the first failure, and a close that
        // fails counts as one because it may report a late write error.
        const bool synced = ::fdatasync(fd_) == 0;
        if (!synced) err_ = errno;
        const bool closed = ::close(fd_) == 0;
        if (synced && !closed) err_ = errno;
        fd_ = -1;
        if (!synced || !closed) return false;
        if (::rename(path_.constData(), target_.constData()) != 0) {
            err_ = errno;
            return false;
        }
        renamed_ = true;
        // Syncing the folder makes the rename itself last. The new file is already in place by
        // then, so a failure here does not change the result.
        const int dfd = ::open(dir_.constData(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    }

private:
    QByteArray target_, dir_, path_;
    int fd_ = -1;
    int err_ = 0;
    bool created_ = false;
    bool renamed_ = false;
};

} // namespace

// 0 or less lets writeWorkbook choose the number by the cores. The value is read once at the start
// of each export, so a change does not touch one that is running.
void setWriteThreads(int threads) { threadSetting = threads < 0 ? 0 : threads; }

bool writeWorkbook(const QString& path, const std::vector<SheetPlan>& sheets, const WriteProgress& progress,
                   WriteOutcome* outcome, QString* error) {
    WriteOutcome out;
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        if (outcome) *outcome = out;
        return false;
    };
    if (sheets.empty()) return fail(QStringLiteral("工作簿至少要有一个工作表"));
    if (const QString own = ownFileRefusal(path); !own.isEmpty()) return fail(own);
    if (QFileInfo(path).isDir()) return fail(QStringLiteral("无法写入工作簿 %1：%2").arg(path, why(EISDIR)));
    TempFile file(path);
    if (file.fd() < 0) return fail(QStringLiteral("无法建立工作簿文件 %1：%2").arg(path, why(file.err())));

    std::vector<Job> jobs;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const int n = std::max(1, sheets[s].pieces);
        for (int p = 0; p < n; ++p) jobs.push_back({int(s), p, p == 0, p == n - 1});
    }
    int threads = threadSetting.load();
    // Each thread holds a few megabytes of pieces in the making; beyond eight the export is
    // no faster by much, and its memory would grow with the machine.
    if (threads <= 0) threads = std::min(usableCores(), 8);
    threads = std::max(1, std::min<int>(threads, int(jobs.size())));

    ZipFile zip(file.fd());
    Deflater z;
    bool broken = false;
    // Each worker thread deflates with its own stream.
    std::mutex deflatersLock;
    std::map<std::thread::id, std::unique_ptr<Deflater>> deflaters;
    const auto deflaterHere = [&]() -> Deflater& {
        std::lock_guard lock(deflatersLock);
        auto& d = deflaters[std::this_thread::get_id()];
        if (!d) d = std::make_unique<Deflater>();
        return *d;
    };
    const std::function<bool(std::size_t, Deflated&)> make = [&](std::size_t i, Deflated& out) {
        const Job& job = jobs[i];
        const SheetPlan& plan = sheets[std::size_t(job.sheet)];
        std::string raw;
        Extent extent;
        {
            SheetXml xml(raw);
            if (plan.write) plan.write(job.piece, xml);
            extent = xml.takeExtent();
        }
        if (job.last) raw += kSheetTail;
        if (!deflaterHere().run(raw, &out)) return false;
        out.extent = std::move(extent);
        return true;
    };
    // The sheet being written: its head goes into the room kept for it once its rows are in.
    Extent sheetExtent;
    std::size_t headRoom = 0;
    const auto endSheet = [&](int sheet) {
        const std::string head = sheetHead(sheets[std::size_t(sheet)], sheet == 0, &sheetExtent);
        zip.end(paddedHead(head, std::max(head.size(), headRoom)));
    };
    const std::function<bool(std::size_t, Deflated&)> take = [&](std::size_t i, Deflated& d) {
        const Job& job = jobs[i];
        if (job.first) {
            char name[48];
            std::snprintf(name, sizeof name, "xl/worksheets/sheet%d.xml", job.sheet + 1);
            zip.begin(name);
            headRoom = sheetHead(sheets[std::size_t(job.sheet)], job.sheet == 0, nullptr).size();
            zip.reserve(headRoom);
            sheetExtent = Extent();
            out.sheets = job.sheet + 1;
        }
        zip.data(d);
        sheetExtent.merge(d.extent);
        ++out.pieces;
        if (job.last) endSheet(job.sheet);
        if (!zip.ok()) return false;
        if (progress && !progress(out.pieces, (long long)jobs.size()) && i + 1 < jobs.size()) {
            out.stopped = true;
            if (!job.last) {
                // The sheet so far is closed, so the rows written stay readable.
                Deflated tail;
                if (!z.run(kSheetTail, &tail))
                    broken = true;
                else {
                    zip.data(tail);
                    endSheet(job.sheet);
                }
            }
            return false;
        }
        return true;
    };
    if (runInOrder<Deflated>(jobs.size(), threads, make, take).failed) broken = true;
    if (broken) return fail(QStringLiteral("写入工作簿 %1 失败：内存不足").arg(path));
    zip.whole("[Content_Types].xml", contentTypes(out.sheets), z);
    zip.whole("_rels/.rels", packageRels(), z);
    zip.whole("xl/_rels/workbook.xml.rels", workbookRels(out.sheets), z);
    zip.whole("xl/workbook.xml", workbookXml(sheets, out.sheets), z);
    zip.whole("xl/styles.xml", styles(), z);
    zip.whole("docProps/core.xml", coreXml(), z);
    zip.whole("docProps/app.xml", appXml(sheets, out.sheets), z);
    zip.finish();
    if (zip.tooLarge()) return fail(QStringLiteral("写入工作簿 %1 失败：工作簿超过 4 GB").arg(path));
    if (!zip.ok()) return fail(QStringLiteral("写入工作簿 %1 失败：%2").arg(path, why(zip.err())));
    if (!file.commit()) return fail(QStringLiteral("写入工作簿 %1 失败：%2").arg(path, why(file.err())));
    if (outcome) *outcome = out;
    return true;
}

} // namespace tess::sheet
