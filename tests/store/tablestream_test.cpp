// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a table file in pieces (what dump does) must take only what Table::open takes, give the
// same records, and show every value as display() does.

#include "store/gbk.h"
#include "store/table.h"
#include "store/tablestream.h"
#include "store/tabletext.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iconv.h>

#include <functional>
#include <string>

using namespace tess;

namespace {

// A table file written by hand: the layout other programs leave, with room to damage it.
struct Raw {
    struct F {
        std::string name; // GBK
        char type;
        int width, decimals;
    };
    std::vector<F> fields;
    std::vector<std::string> records; // delete mark included
    long rowCountDelta = 0;
    int headerLengthDelta = 0, recordLengthDelta = 0, cut = 0;
    bool fileEnd = true;

    std::string bytes() const {
        int rl = 1;
        for (const F& f : fields) rl += f.width;
        const int hl = 32 + 32 * int(fields.size()) + 1;
        std::string h(std::size_t(hl), '\0');
        h[0] = 0x03;
        const auto n = std::uint32_t(long(records.size()) + rowCountDelta);
        for (int i = 0; i < 4; ++i) h[std::size_t(4 + i)] = char((n >> (8 * i)) & 0xFF);
        h[8] = char((hl + headerLengthDelta) & 0xFF);
        h[9] = char((hl + headerLengthDelta) >> 8);
        h[10] = char((rl + recordLengthDelta) & 0xFF);
        h[11] = char((rl + recordLengthDelta) >> 8);
        h[29] = char(0x7A);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            char* d = h.data() + 32 + 32 * i;
            std::memcpy(d, fields[i].name.data(), fields[i].name.size());
            d[11] = fields[i].type;
            d[16] = char(fields[i].width & 0xFF);
            d[17] = char(fields[i].type == 'C' ? fields[i].width >> 8 : fields[i].decimals);
        }
        h[std::size_t(hl - 1)] = 0x0D;
        std::string out = h;
        for (const std::string& r : records) out += r;
        if (fileEnd) out += '\x1A';
        out.resize(out.size() - std::size_t(cut));
        return out;
    }
};

std::string gbkOf(const char* utf8) {
    std::string s;
    gbk::encode(QString::fromUtf8(utf8), s);
    return s;
}

std::string padded(const std::string& s, int width, bool right = false) {
    std::string out(std::size_t(width), ' ');
    const std::size_t n = std::min(s.size(), out.size());
    s.copy(out.data() + (right ? out.size() - n : 0), n);
    return out;
}

// Every kind of field, in a few thousand records so they span several pieces; some deleted.
Raw ledgerLike(int rows) {
    Raw t;
    t.fields = {{gbkOf("日期"), 'D', 8, 0}, {gbkOf("摘要"), 'C', 12, 0}, {"SL", 'N', 10, 3},
                {"JE", 'F', 12, 2},         {"OK", 'L', 1, 0},           {"JM", 'C', 6, 0}};
    const std::string texts[] = {gbkOf("到货验收"), "a\tb\\c", "", gbkOf("领用·三队"), std::string("x\0y", 3), "\r\n"};
    const char* numbers[] = {"1.5", "-2", "0.125", "", "-.5", "+7", "007.10", "-0.000", "12.3456", "5."};
    const char* dates[] = {"20250103", "        ", "00000000", "20240229"};
    const char* logicals[] = {"T", "f", "Y", "n", " ", "?"};
    for (int i = 0; i < rows; ++i) {
        std::string r(1, i % 7 == 3 ? '*' : ' ');
        r += dates[i % 4];
        r += padded(texts[i % 6], 12);
        r += padded(numbers[i % 10], 10, true);
        r += padded(numbers[(i + 3) % 10], 12, true);
        r += logicals[i % 6];
        r += padded(std::to_string(i), 6);
        t.records.push_back(r);
    }
    return t;
}

QString written(const QTemporaryDir& dir, const std::string& bytes, const char* name = "t.dbf") {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
    return path;
}

// The stream's value of a record's field, as text: nullopt when it refuses the bytes.
std::optional<QString> streamed(const Field& f, const char* rec) {
    char buf[512];
    const char* end = writeDisplay(f, rec + f.offset, buf);
    if (!end) return std::nullopt;
    return QString::fromUtf8(buf, end - buf);
}

} // namespace

// The same fields and records as Table::open, whichever piece they are read in, and every value
// shown as display() shows it.
TEST(TableStream, GivesTheRecordsAndValuesOfTheTable) {
    QTemporaryDir dir;
    const QString path = written(dir, ledgerLike(3001).bytes());
    QString e;
    const auto table = Table::open(path, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(table) << e.toStdString();
    const auto stream = TableStream::open(path);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->rowCount(), std::size_t(table->rowCount()));
    ASSERT_EQ(stream->recordLength(), table->recordLength());
    ASSERT_EQ(stream->fields().size(), table->fields().size());
    for (std::size_t f = 0; f < stream->fields().size(); ++f) {
        const Field& a = stream->fields()[f];
        const Field& b = table->fields()[f];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.decimals, b.decimals);
        EXPECT_EQ(a.offset, b.offset);
    }
    // Uneven pieces, the last one short.
    const std::size_t rl = std::size_t(stream->recordLength());
    for (std::size_t first = 0; first < stream->rowCount(); first += 997) {
        const std::size_t n = std::min<std::size_t>(997, stream->rowCount() - first);
        std::string piece(n * rl, '\0');
        ASSERT_TRUE(stream->read(first, n, piece.data()));
        for (std::size_t r = 0; r < n; ++r) {
            const int row = int(first + r);
            const char* rec = piece.data() + r * rl;
            ASSERT_EQ(rec[0] == '*', table->isDeleted(row)) << row;
            for (int f = 0; f < table->fieldCount(); ++f) {
                const auto v = streamed(stream->fields()[std::size_t(f)], rec);
                ASSERT_TRUE(v) << row << "/" << f;
                ASSERT_EQ(*v, table->display(row, f)) << "row " << row << " field " << f;
            }
        }
    }
    std::string past(rl, '\0');
    EXPECT_FALSE(stream->read(stream->rowCount(), 1, past.data()));
}

// Stored figures as other writers leave them: the shortcut over their own digits must give what
// parsing them gives, and refuse what a load refuses.
TEST(TableStream, FiguresShowAsDisplayShowsThem) {
    struct Case {
        const char* stored;
        int width, decimals;
    };
    const Case cases[] = {
        {"12.50", 8, 2},
        {"12.5", 8, 2},
        {"12", 8, 2},
        {"12.", 8, 2},
        {"012.50", 8, 2},
        {"0.50", 8, 2},
        {".5", 8, 2},
        {"-.5", 8, 2},
        {"-0.00", 8, 2},
        {"-0", 8, 0},
        {"+3.25", 8, 2},
        {"12.345", 8, 2},
        {"0", 4, 0},
        {"00", 4, 0},
        {"-7", 4, 0},
        {"999999999999999999", 20, 0},
        {"99999999999999999.9", 20, 2},
        {"1234567890.12345", 20, 9},
        {"1.2.3", 8, 2},
        {"12a", 8, 2},
        {"1 2", 8, 2},
        {"-", 8, 2},
        {"1234567890123456789", 20, 0},
        {"1.1234567891", 20, 9},
        {"", 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        Raw t;
        t.fields = {{"N", 'N', c.width, c.decimals}};
        std::string record(1, ' ');
        record += padded(c.stored, c.width, true);
        t.records = {record};
        const QString path = written(dir, t.bytes());
        QString e;
        const auto table = Table::open(path, OpenMode::ReadOnly, &e);
        const auto stream = TableStream::open(path);
        ASSERT_TRUE(stream);
        std::string rec(std::size_t(stream->recordLength()), '\0');
        ASSERT_TRUE(stream->read(0, 1, rec.data()));
        const auto v = streamed(stream->fields()[0], rec.data());
        EXPECT_EQ(bool(v), bool(table)) << e.toStdString();
        if (v && table) {
            EXPECT_EQ(*v, table->display(0, 0));
        }
    }
}

// Whatever Table::open refuses, the stream does not take either (so its message is the one given),
// down to a value: a damaged figure or date is refused where it stands.
TEST(TableStream, TakesNothingTableOpenRefuses) {
    struct Case {
        const char* what;
        std::function<void(Raw&)> damage;
        int badRow; // -1: the stream refuses the file itself
    };
    const Case cases[] = {
        {"sound", [](Raw&) {}, -2},
        {"no end-of-file byte", [](Raw& t) { t.fileEnd = false; }, -2},
        {"truncated", [](Raw& t) { t.cut = 30; }, -1},
        {"more rows declared", [](Raw& t) { t.rowCountDelta = 2; }, -1},
        {"fewer rows declared", [](Raw& t) { t.rowCountDelta = -1; }, -1},
        {"header length beyond its fields", [](Raw& t) { t.headerLengthDelta = 1000; }, -1},
        {"header length inside the fields", [](Raw& t) { t.headerLengthDelta = -40; }, -1},
        {"record length off", [](Raw& t) { t.recordLengthDelta = 1; }, -1},
        {"memo field", [](Raw& t) { t.fields[1].type = 'M'; }, -1},
        {"date of width 6",
         [](Raw& t) {
             t.fields[0].width = 6;
             t.fields[1].width += 2;
         },
         -1},
        {"decimals as wide as the figure", [](Raw& t) { t.fields[2].decimals = 10; }, -1},
        {"duplicate name", [](Raw& t) { t.fields[5].name = "sl"; }, -1},
        {"garbled name", [](Raw& t) { t.fields[5].name = "J\x02"; }, -1},
        {"no name", [](Raw& t) { t.fields[5].name = "  "; }, -1},
        {"letters in a figure", [](Raw& t) { t.records[2500].replace(21, 10, "   12,5x  "); }, 2500},
        {"impossible date", [](Raw& t) { t.records[1800].replace(1, 8, "20250230"); }, 1800},
        {"blanks among zeros in a date", [](Raw& t) { t.records[7].replace(1, 8, "0000 000"); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        Raw raw = ledgerLike(3000);
        c.damage(raw);
        const QString path = written(dir, raw.bytes());
        QString e;
        const bool opens = bool(Table::open(path, OpenMode::ReadOnly, &e));
        EXPECT_EQ(opens, c.badRow == -2) << e.toStdString();
        const auto stream = TableStream::open(path);
        ASSERT_EQ(bool(stream), c.badRow != -1);
        if (!stream) continue;
        // The first record the stream refuses is the row Table::open names.
        int refused = -2;
        const std::size_t rl = std::size_t(stream->recordLength());
        std::string all(stream->rowCount() * rl, '\0');
        ASSERT_TRUE(stream->read(0, stream->rowCount(), all.data()));
        for (std::size_t r = 0; r < stream->rowCount() && refused < 0; ++r) {
            for (const Field& f : stream->fields()) {
                if (!streamed(f, all.data() + r * rl)) {
                    refused = int(r);
                    break;
                }
            }
        }
        EXPECT_EQ(refused, c.badRow);
        if (c.badRow >= 0) {
            EXPECT_TRUE(e.contains(QStringLiteral("第 %1 行").arg(c.badRow + 1))) << e.toStdString();
        }
    }
    QTemporaryDir dir;
    EXPECT_FALSE(TableStream::open(dir.filePath("missing.dbf")));
    EXPECT_FALSE(TableStream::open(dir.path()));
}

// Every double-byte code decodes as the C library's converter reads it alone, and comes out as
// UTF-8 the same way: the tables behind both are built in bulk, which must not shift a code.
TEST(Gbk, EveryCodeDecodesAsTheConverterReadsIt) {
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    ASSERT_NE(cd, iconv_t(-1));
    int differ = 0, chars = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {char(lead), char(trail)};
            char16_t outBuf[4];
            char* ip = in;
            char* op = reinterpret_cast<char*>(outBuf);
            std::size_t il = 2, ol = sizeof outBuf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool one = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && il == 0 && ol == sizeof outBuf - 2 &&
                             outBuf[0] >= 0x80;
            const std::string_view bytes(in, 2);
            const QString got = gbk::decode(bytes);
            // A code the converter does not take as one character is two bad bytes, or a bad byte
            // and the ASCII one after it.
            const QString want =
                one ? QString(QChar(outBuf[0]))
                    : QString(QChar(0xFFFD)) + (trail < 0x80 ? QString(QChar(trail)) : QString(QChar(0xFFFD)));
            chars += one;
            differ += got != want;
            std::string utf8;
            gbk::appendUtf8(bytes, utf8);
            differ += QByteArray::fromStdString(utf8) != got.toUtf8();
        }
    }
    iconv_close(cd);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(chars, 21000);
}
