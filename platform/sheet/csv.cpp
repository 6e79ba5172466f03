// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sheet/csv.h"

#include "store/gbk.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace tess::sheet {

namespace {

// Length of the UTF-8 sequence at p (at most `left` bytes); 0 when it is not one. A sequence
// cut by the end of the window counts as sound.
int utf8Length(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    int n = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so these fall
    // through to 0 along with stray continuation bytes 80 to BF.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    for (int i = 1; i < n; ++i) {
        // Returning what is left puts the caller's index exactly on its end: E4 B8 as the last two
        // bytes of the window gives 2, and the scan finishes without a verdict of GBK.
        if (std::size_t(i) >= left) return int(left);
        if ((p[i] & 0xC0) != 0x80) return 0;
    }
    return n;
}

QString decode(std::string_view b, TextCoding coding) {
    if (coding == TextCoding::Utf8) return QString::fromUtf8(b.data(), qsizetype(b.size()));
    return gbk::decode(b);
}

} // namespace

TextCoding codingOf(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return TextCoding::Utf8;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size() && p[i] < 0x80) ++i;
    // Pure ASCII, or no bytes at all, reads the same in both codings.
    if (i == bytes.size()) return TextCoding::Utf8;
    // A window past the first such byte: GBK text seldom forms UTF-8 sequences for long.
    const std::size_t end = std::min(bytes.size(), i + 4096);
    while (i < end) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int n = utf8Length(p + i, end - i);
        // One unsound sequence settles it; UTF-8 is the answer only when the whole window passes.
        if (n == 0) return TextCoding::Gbk;
        i += std::size_t(n);
    }
    return TextCoding::Utf8;
}

// False means the file could not be opened or is UTF-16. A sink that stops early still gives true,
// and `error` may be null.
bool readCsv(const QString& path, const RowSink& sink, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1 无法打开：%2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    const qint64 size = f.size();
    if (size == 0) return true;
    const uchar* mapped = f.map(0, size);
    // Declared outside the fallback because `all` points into it, or into the mapping that `f`
    // holds; both must last until the final cell is decoded.
    QByteArray whole;
    if (!mapped) {
        whole = f.readAll();
        mapped = reinterpret_cast<const uchar*>(whole.constData());
    }
    std::string_view all(reinterpret_cast<const char*>(mapped), std::size_t(size));
    // Tested before codingOf(), which would take FF or FE for an unsound lead byte and answer GBK.
    if (all.size() >= 2 && (all.substr(0, 2) == "\xFF\xFE" || all.substr(0, 2) == "\xFE\xFF")) {
        if (error)
            *error = QStringLiteral("%1 是 UTF-16 编码的文本，请另存为 UTF-8 或 GBK 编码的 CSV 文件")
                         .arg(QFileInfo(path).fileName());
        return false;
    }
    const TextCoding coding = codingOf(all);
    // Taken off only after codingOf() has seen it. Left in, it would join the first cell's text
    // and hide a quote that opens it.
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);

    // The separator, from the first line.
    char sep = ',';
    {
        const std::string_view first = all.substr(0, all.find('\n'));
        if (first.find(',') == std::string_view::npos) {
            if (first.find('\t') != std::string_view::npos)
                sep = '\t';
            else if (first.find(';') != std::string_view::npos)
                sep = ';';
        }
    }

    // Records are split on raw bytes and decoded cell by cell. This holds for GBK too, since its
    // trail bytes start at 0x40, above the quote, the line breaks and all three separators.
    QStringList cells;
    std::string cell; // a quoted cell, its "" made one
    std::size_t i = 0;
    const std::size_t n = all.size();
    int number = 0;
    while (i < n) {
        // Counts records, blank ones included: "a", an empty line and "b" reach the sink as 1, 2
        // and 3, the second with no cells.
        ++number;
        cells.clear();
        // One record: cells up to a line break outside quotes.
        for (;;) {
            // A quote opens quoting only as the first byte of a cell; further in, as in 5"x, it is
            // ordinary text.
            if (i < n && all[i] == '"') {
                cell.clear();
                ++i;
                for (;;) {
                    const std::size_t q = all.find('"', i);
                    if (q == std::string_view::npos) { // an unclosed quote takes the rest
                        cell.append(all.substr(i));
                        i = n;
                        break;
                    }
                    cell.append(all.substr(i, q - i));
                    i = q + 1;
                    // For "a""b" the first pass appends a, finds two quotes together, adds one and
                    // goes round again for b; the next quote has no twin and closes the cell.
                    if (i < n && all[i] == '"') {
                        cell.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                // Anything between the closing quote and the separator belongs to the cell.
                std::size_t e = i;
                while (e < n && all[e] != sep && all[e] != '\n' && all[e] != '\r') ++e;
                cell.append(all.substr(i, e - i));
                i = e;
                cells << decode(cell, coding);
            } else {
                std::size_t e = i;
                while (e < n && all[e] != sep && all[e] != '\n' && all[e] != '\r') ++e;
                cells << decode(all.substr(i, e - i), coding);
                i = e;
            }
            // After a separator that ends the file the loop runs once more with i == n and adds an
            // empty cell, which the trimming below drops.
            if (i < n && all[i] == sep) {
                ++i;
                continue;
            }
            break;
        }
        // In this order CR, LF and CRLF each count as one break. Stepping over it also ensures
        // that every record moves i forward, so the outer loop ends.
        if (i < n && all[i] == '\r') ++i;
        if (i < n && all[i] == '\n') ++i;
        while (!cells.isEmpty() && cells.back().isEmpty()) cells.removeLast();
        if (!sink(number, cells)) break;
    }
    return true;
}

bool readSheetOrCsv(const QString& path, const RowSink& sink, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1 无法打开：%2").arg(QFileInfo(path).fileName(), f.errorString());
        return false;
    }
    const QByteArray head = f.read(8);
    f.close();
    // The same signatures as kindOf() in reader.cpp, which tests the file again; keep the two in
    // step. A file shorter than a signature fails the match and is read as CSV.
    if (head.startsWith("PK\x03\x04") || head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return readFirstSheet(path, sink, error);
    return readCsv(path, sink, error);
}

} // namespace tess::sheet
