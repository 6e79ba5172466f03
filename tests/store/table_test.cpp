// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/gbk.h"
#include "store/table.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tess;

namespace {

// The widths add up to 50 bytes, so a record takes 51 with its delete byte. Tests address these
// fields by position, from 0 for the date to 6 for the logical, so the order must stay as it is.
std::vector<FieldDef> slipLike() {
    return {{"日期", FieldType::Date, 8, 0},     {"材料编号", FieldType::Char, 7, 0},
            {"摘要", FieldType::Char, 10, 0},    {"队伍编号", FieldType::Numeric, 2, 0},
            {"单价", FieldType::Numeric, 10, 4}, {"金额", FieldType::Numeric, 12, 2},
            {"ok", FieldType::Logical, 1, 0}};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// It returns void because ASSERT_TRUE leaves the function with a plain return. The bytes are
// flushed when f is destroyed at the end, so a caller can open the path straight afterwards.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The result is dereferenced without a check, so the text must be a figure that parses. Parsing
// from text keeps the decimals exact, which a double literal would not.
Decimal dec(const char* s) { return *Decimal::parse(s); }

// A small table saved to disk: two rows, the second marked deleted.
QString savedSample(const QTemporaryDir& dir) {
    Table t(slipLike());
    QString e;
    const int r0 = t.appendBlank();
    EXPECT_TRUE(t.setDate(r0, 0, QDate(2005, 3, 7), &e)) << e.toStdString();
    EXPECT_TRUE(t.setText(r0, 1, u"0101001", &e));
    // Five characters of two GBK bytes each fill the ten-byte field to its last byte, so the round
    // trip also covers a text with no padding.
    EXPECT_TRUE(t.setText(r0, 2, u"螺纹钢购入", &e)) << e.toStdString();
    EXPECT_TRUE(t.setNumber(r0, 3, dec("12"), &e));
    EXPECT_TRUE(t.setNumber(r0, 4, dec("3.5"), &e));
    EXPECT_TRUE(t.setNumber(r0, 5, dec("-1234.5"), &e));
    EXPECT_TRUE(t.setLogical(r0, 6, true, &e));
    // Apart from the code, this row's fields are left unset, so that a reader of the file can tell
    // a blank figure from a stored 0.00 and a blank date from a real one.
    const int r1 = t.appendBlank();
    EXPECT_TRUE(t.setText(r1, 1, u"0202", &e));
    t.setDeleted(r1, true);
    const QString path = dir.filePath("sample.dbf");
    EXPECT_TRUE(t.saveAs(path, &e)) << e.toStdString();
    return path;
}

} // namespace

// Values are checked twice, through the accessors and in the raw bytes. A mistake made alike in
// writing and in reading would pass the first check and show up in the second.
TEST(Table, SavedValuesReadBackExactly) {
    QTemporaryDir dir;
    const QString path = savedSample(dir);
    QString e;
    auto t = Table::open(path, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(t) << e.toStdString();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->liveRowCount(), 1);
    EXPECT_EQ(t->date(0, 0), QDate(2005, 3, 7));
    EXPECT_EQ(t->text(0, u"材料编号"), "0101001");
    EXPECT_EQ(t->text(0, u"摘要"), "螺纹钢购入");
    EXPECT_EQ(t->number(0, u"队伍编号"), dec("12"));
    // The figure was set as 3.5; it comes back with the four decimals of its field, so the text
    // form shows the scale as stored.
    EXPECT_EQ(t->number(0, u"单价").toString(), "3.5000");
    EXPECT_EQ(t->display(0, 5), "-1234.50");
    EXPECT_TRUE(t->logical(0, 6));
    EXPECT_TRUE(t->isDeleted(1));
    EXPECT_FALSE(t->isDeleted(0));
    EXPECT_EQ(t->display(1, 5), ""); // never set: blank, not 0.00
    EXPECT_TRUE(t->number(1, 5).isZero());
    EXPECT_FALSE(t->date(1, 0).isValid());
    // Field names and letter case as written; lookup ignores case.
    EXPECT_EQ(t->fields()[6].name, "ok");
    // The name was declared as "ok" and keeps that spelling in fields(), while the lookup finds it
    // under "OK".
    EXPECT_EQ(t->fieldIndex(u"OK"), 6);
    // Records are stored in the dBase layout: right-aligned numbers, GBK text.
    const QByteArray raw = readAll(path);
    // The amount takes 8 of its 12 bytes, so right alignment leaves four blanks before the sign.
    // Aligned left, the sign would directly follow the last digit of 单价 and this search would
    // fail.
    EXPECT_TRUE(raw.contains(" -1234.50"));
    std::string gbkText;
    gbk::encode(u"螺纹钢购入", gbkText);
    EXPECT_TRUE(raw.contains(QByteArray::fromStdString(gbkText)));
    // The byte 0x1A after the last record is the end-of-file mark of the dBase layout.
    EXPECT_EQ(raw.back(), '\x1A');
}

// Each refused setter must return false, name the field or the reason, and leave the row
// untouched. The two values set first are there to be compared after every attempt.
TEST(Table, RefusesValuesThatDoNotFitAndKeepsTheOldOne) {
    Table t(slipLike());
    const int r = t.appendBlank();
    QString e;
    ASSERT_TRUE(t.setText(r, 2, u"水泥", &e));
    ASSERT_TRUE(t.setNumber(r, 5, dec("99.5"), &e));
    // A case's closure gets the message pointer and makes one setter call on the shared table;
    // mentions is a piece of text the message has to contain.
    struct Case {
        const char* what;
        std::function<bool(QString*)> set;
        const char* mentions;
    };
    // The limits are in bytes or characters of the stored form: six Chinese characters need 12
    // bytes where 10 fit, 1234567890.12 needs 13 places where 12 fit, and 100 needs 3 where 2 fit.
    // February 30 is well formed but no day of the calendar.
    const Case cases[] = {
        {"six Chinese characters in ten bytes", [&](QString* m) { return t.setText(r, 2, u"一二三四五六", m); },
         "摘要"},
        {"text outside GBK", [&](QString* m) { return t.setText(r, 2, u"한국", m); }, "GBK"},
        {"a character outside the BMP",
         [&](QString* m) { return t.setText(r, 2, QString::fromUtf8("\xF0\x9F\x98\x80"), m); }, "GBK"},
        {"a number wider than its field", [&](QString* m) { return t.setNumber(r, 5, dec("1234567890.12"), m); },
         "金额"},
        {"a team number of three digits", [&](QString* m) { return t.setNumber(r, 3, dec("100"), m); }, "队伍编号"},
        {"not a number", [&](QString* m) { return t.setFromText(r, 5, u"12x", m); }, "不是数值"},
        {"not a date", [&](QString* m) { return t.setFromText(r, 0, u"2005-02-30", m); }, "不是日期"},
    };
    for (const Case& c : cases) {
        QString m;
        EXPECT_FALSE(c.set(&m)) << c.what;
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.mentions))) << c.what << ": " << m.toStdString();
        // Both values are compared after every case, so a failed write that spilled into a
        // neighbouring field would be noticed too.
        EXPECT_EQ(t.text(r, 2), "水泥") << c.what;
        EXPECT_EQ(t.number(r, 5), dec("99.5")) << c.what;
    }
    // Trailing blanks beyond the width are padding, not content.
    EXPECT_TRUE(t.setText(r, 2, u"五个汉字啊    ", &e));
    // Stored figures round half away from zero to the field's decimals.
    ASSERT_TRUE(t.setNumber(r, 5, dec("2.345"), &e));
    // The field has two decimals: 2.345 lies halfway between 2.34 and 2.35 and goes to 2.35. The
    // negative figure below goes to -2.35, not up to -2.34.
    EXPECT_EQ(t.number(r, 5).toString(), "2.35");
    ASSERT_TRUE(t.setNumber(r, 5, dec("-2.345"), &e));
    EXPECT_EQ(t.number(r, 5).toString(), "-2.35");
}

namespace {

// Builds a dBase file by hand, as other programs write them.
struct RawTable {
    unsigned char version = 0x03;
    struct F {
        const char* name;
        char type;
        int width;
        int decimals;
    };
    std::vector<F> fields;
    // Each entry must be exactly as long as the field widths together, because bytes() copies it
    // as it is and neither pads nor checks it.
    std::vector<QByteArray> records; // without the delete byte
    // May be shorter than records; rows beyond its end are written as not deleted.
    std::vector<bool> deleted;
    int backlink = 0; // Visual-style tables keep 263 bytes after the field list
    int extraHeader = 0;
    // The deltas change only the number written into the header. The bytes that follow keep their
    // true layout, so header and content contradict each other by exactly this amount.
    int headerLengthDelta = 0;
    int rowCountDelta = 0;
    // Counted from the end of the finished file, so the first byte to go is the end mark and the
    // following ones belong to the last record.
    int truncateBy = 0;
    int recordLengthDelta = 0;

    // Lays out the header, one 32-byte descriptor per field, the terminator, the records and the
    // end mark. The true lengths are worked out first and the deltas are added just where a number
    // is stored, so a test can damage one figure and leave the rest consistent.
    QByteArray bytes() const {
        int recLen = 1;
        for (const F& f : fields) recLen += f.width;
        // The fixed part takes 32 bytes and the list's terminator one. Six fields give 32 + 192 +
        // 1 = 225, or 488 with a backlink of 263.
        const int headerLen = 32 + 32 * int(fields.size()) + 1 + backlink + extraHeader;
        // Starting from zeros matters: reserved bytes stay 0, and a field name shorter than its 11
        // bytes ends in NULs without further work.
        QByteArray h(headerLen, '\0');
        h[0] = char(version);
        h[1] = 105;
        h[2] = 3;
        h[3] = 7;
        // The sum is made as a signed int so that a negative delta works: 2 records with a delta
        // of -1 declare 1 row.
        const quint32 n = quint32(int(records.size()) + rowCountDelta);
        // Numbers in the header are stored low byte first, whatever the byte order of the machine
        // running the test.
        for (int i = 0; i < 4; ++i) h[4 + i] = char((n >> (8 * i)) & 0xFF);
        const int hl = headerLen + headerLengthDelta;
        // Two bytes, low one first: a length of 225 with a delta of 5000 makes 5225, stored as
        // 0x69 0x14.
        h[8] = char(hl & 0xFF);
        h[9] = char(hl >> 8);
        const int rl = recLen + recordLengthDelta;
        h[10] = char(rl & 0xFF);
        h[11] = char(rl >> 8);
        h[29] = char(0x7A);
        // Offset 0 of a record is its delete byte, so the first field starts at 1.
        int off = 1;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            char* d = h.data() + 32 + 32 * i;
            std::string name;
            gbk::encode(QString::fromUtf8(fields[i].name), name);
            // The name has bytes 0 to 10 of the descriptor and the type follows at 11, so a name
            // may be at most 11 bytes in GBK. One of exactly 11 has no NUL after it.
            memcpy(d, name.data(), name.size());
            d[11] = fields[i].type;
            d[12] = char(off);
            d[16] = char(fields[i].width);
            d[17] = char(fields[i].decimals);
            off += fields[i].width;
        }
        // The byte 0x0D right after the last descriptor ends the field list. A backlink, if there
        // is one, comes after it, still inside the header.
        h[32 + 32 * int(fields.size())] = 0x0D;
        QByteArray out = h;
        for (std::size_t r = 0; r < records.size(); ++r) {
            out += (r < deleted.size() && deleted[r]) ? '*' : ' ';
            out += records[r];
        }
        out += '\x1A';
        // Cut last, after the header has been written with the full counts, so the file is shorter
        // than it declares.
        if (truncateBy) out.chop(truncateBy);
        return out;
    }
};

QByteArray gbkBytes(const char* utf8) {
    std::string s;
    gbk::encode(QString::fromUtf8(utf8), s);
    return QByteArray::fromStdString(s);
}

// Gives two sound rows for a test to read or to damage. The first has a value in every field; the
// second has blank figures, a blank date and a "?" for the logical, and is marked deleted.
RawTable everyType(unsigned char version, int backlink) {
    RawTable t;
    t.version = version;
    t.backlink = backlink;
    t.fields = {{"材料编号", 'C', 7, 0}, {"NAME", 'C', 8, 0}, {"SL", 'N', 8, 3},
                {"RATE", 'F', 6, 2},     {"RQ", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
    // The parts are 7, 8, 8, 6, 8 and 1 bytes long, 38 in all. SL therefore starts at byte 15 and
    // RQ at byte 29, the places where the damage cases overwrite this record; changing a width
    // moves them.
    t.records = {QByteArray("0101001") + gbkBytes("钢材") + "    " + "  12.500" + "  1.25" + "20050307" + "T",
                 QByteArray("0102   ") + "abc     " + "        " + "      " + "        " + "?"};
    t.deleted = {false, true};
    return t;
}

} // namespace

// The same rows are put behind three kinds of header. With the 263 extra bytes the records start
// at 488 instead of 225, so a reader that worked out the start from the number of fields alone
// would read the wrong bytes.
TEST(Table, ReadsDbaseThreeFourAndVisualHeaders) {
    struct Case {
        const char* what;
        unsigned char version;
        int backlink;
    };
    // The struct is spelt out in the braces so that the loop has a list of one type to run over.
    for (const Case& c : {Case{"dBase III", 0x03, 0}, Case{"dBase IV", 0x8B, 0}, Case{"Visual-style", 0x30, 263}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("T.DBF");
        writeAll(path, everyType(c.version, c.backlink).bytes());
        QString e;
        auto t = Table::open(path, OpenMode::ReadOnly, &e);
        ASSERT_TRUE(t) << c.what << ": " << e.toStdString();
        ASSERT_EQ(t->rowCount(), 2) << c.what;
        EXPECT_EQ(t->text(0, 0), "0101001") << c.what;
        EXPECT_EQ(t->text(0, 1), "钢材") << c.what;
        EXPECT_EQ(t->number(0, 2), dec("12.5")) << c.what;
        EXPECT_EQ(t->number(0, 3).toString(), "1.25") << c.what;
        EXPECT_EQ(t->date(0, 4), QDate(2005, 3, 7)) << c.what;
        EXPECT_TRUE(t->logical(0, 5)) << c.what;
        EXPECT_TRUE(t->isDeleted(1)) << c.what;
        EXPECT_TRUE(t->number(1, 2).isZero()) << c.what;
    }
}

TEST(Table, DamagedFilesAreRefusedWithTheirNameAndLeftAsTheyWere) {
    struct Case {
        const char* what;
        // Applied to a fresh sound table before bytes() builds the file, so one case's damage does
        // not carry over to the next.
        std::function<void(RawTable&)> damage;
        const char* mentions;
    };
    // The sound file is 225 + 2 * 39 + 1 = 304 bytes. A header length of 5225 lies past its end,
    // one of 185 falls inside the field list, which ends at 224, and a record length of 38
    // disagrees with the field widths, which need 39.
    const Case cases[] = {
        {"truncated records", [](RawTable& t) { t.truncateBy = 12; }, "不完整"},
        {"more rows declared than stored", [](RawTable& t) { t.rowCountDelta = 5; }, "不完整"},
        {"header length past the file", [](RawTable& t) { t.headerLengthDelta = 5000; }, "表头长度"},
        {"header length inside the field list", [](RawTable& t) { t.headerLengthDelta = -40; }, "表头"},
        {"memo field", [](RawTable& t) { t.fields[1].type = 'M'; }, "NAME"},
        {"unknown type", [](RawTable& t) { t.fields[2].type = 'X'; }, "SL"},
        {"record length that does not add up", [](RawTable& t) { t.recordLengthDelta = -1; }, "记录长度"},
        {"letters in a number", [](RawTable& t) { t.records[0].replace(15, 8, "  12,5x "); }, "SL"},
        {"impossible date", [](RawTable& t) { t.records[0].replace(29, 8, "20050230"); }, "RQ"},
        // Rows past the declared count would be dropped unseen and lost on the next save.
        {"fewer rows declared than stored", [](RawTable& t) { t.rowCountDelta = -1; }, "表头记录数为 1"},
        {"no rows declared", [](RawTable& t) { t.rowCountDelta = -2; }, "表头记录数为 0"},
        // A second field of one name, or a name nobody can ask for, hides that column.
        {"duplicated field name", [](RawTable& t) { t.fields[1].name = "材料编号"; }, "重复"},
        {"same name in other letters", [](RawTable& t) { t.fields[3].name = "sl"; }, "重复"},
        {"garbled field name", [](RawTable& t) { t.fields[1].name = "N\x01ME"; }, "第 2 个字段"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("kmdmku.dbf");
        RawTable raw = everyType(0x03, 0);
        c.damage(raw);
        const QByteArray bytes = raw.bytes();
        writeAll(path, bytes);
        QString e;
        // Opened for exclusive use, the mode that could write, so the comparison of the bytes
        // below shows that a refused open leaves the file unchanged.
        EXPECT_FALSE(Table::open(path, OpenMode::Exclusive, &e)) << c.what;
        EXPECT_TRUE(e.contains("kmdmku.dbf")) << c.what << ": " << e.toStdString();
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.mentions))) << c.what << ": " << e.toStdString();
        EXPECT_EQ(readAll(path), bytes) << c.what;
    }
    QTemporaryDir dir;
    QString e;
    // Ten bytes are fewer than the 32 of the header's fixed part, so there is not even a row count
    // to read.
    writeAll(dir.filePath("empty.dbf"), QByteArray(10, 'x'));
    EXPECT_FALSE(Table::open(dir.filePath("empty.dbf"), OpenMode::ReadOnly, &e));
    EXPECT_FALSE(Table::open(dir.filePath("missing.dbf"), OpenMode::ReadOnly, &e));
    EXPECT_TRUE(e.contains("不存在"));
}

// A wide figure's stored bytes as a load takes or refuses them: blanks and NULs around the
// digits in any mix, a stray byte anywhere among them refused, however far from the digits.
TEST(Table, WideFiguresAreCheckedByteForByte) {
    // A std::string, and not a C string, because some cases hold NUL bytes and their length has to
    // count them.
    struct Case {
        std::string stored; // 20 bytes
        bool sound;
    };
    const std::string blanks(20, ' ');
    // Puts one byte c at place pos of a sound value, 16 blanks and then 1.25. With '0' at place 8
    // the digits are split by seven blanks, which must not be read as one figure.
    auto at = [&](std::size_t pos, char c) {
        std::string v = blanks.substr(0, 16) + "1.25";
        v[pos] = c;
        return v;
    };
    // The limit lies at 18 digits: -1234567890123456.25 has 16 + 2 and is taken, while
    // 12345678901234567.25 has 17 + 2 and is refused, though both fill exactly 20 bytes.
    const Case cases[] = {
        {blanks, true},
        {std::string(20, '\0'), true},
        {std::string(16, ' ') + "1.25", true},
        {std::string("\0 \0 \0 \0 \0 \0 \0 \0", 16) + "1.25", true},
        {"-1234567890123456.25", true},
        {"12345678901234567.25", false}, // 18 digits is the most a figure holds
        {"1.25" + std::string(16, ' '), true},
        {std::string(8, ' ') + "1.25" + std::string(8, '\0'), true},
        {at(0, 'x'), false},
        {at(7, '\x01'), false},
        {at(8, '0'), false}, // a digit apart from the others
        {at(9, '!'), false},
        {at(15, '\t'), false},
        {at(3, char(0xA0)), false},
        {std::string(15, ' ') + "+1.25", true},
        {std::string(14, ' ') + "1.2.5 ", false},
    };
    for (const Case& c : cases) {
        // Guards the table of cases itself: a value of another length would shift the bytes after
        // it, and the file would be refused for the wrong reason.
        ASSERT_EQ(c.stored.size(), 20u);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.dbf");
        Table t({{"JE", FieldType::Numeric, 20, 2}});
        t.appendBlank();
        QString e;
        ASSERT_TRUE(t.saveAs(path, &e));
        QByteArray bytes = readAll(path);
        // The value starts after the header's 32 bytes, one descriptor of 32, the terminator and
        // the row's delete byte, at 66. Replacing 20 bytes by 20 keeps the file's length right.
        bytes.replace(32 + 32 + 1 + 1, 20, QByteArray(c.stored.data(), 20));
        writeAll(path, bytes);
        auto back = Table::open(path, OpenMode::ReadOnly, &e);
        EXPECT_EQ(bool(back), c.sound) << "stored: [" << c.stored << "] " << e.toStdString();
    }
}

TEST(Table, FieldsNobodySetsKeepTheirBytes) {
    // Foreign bytes (here not GBK at all) survive a load, an edit elsewhere and a save.
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dbf");
    RawTable raw = everyType(0x03, 0);
    // Byte 7 is where NAME starts, so the second row's "abc" becomes two 0xFF bytes followed by
    // "c".
    raw.records[1].replace(7, 2, "\xFF\xFF");
    writeAll(path, raw.bytes());
    QString e;
    auto t = Table::open(path, OpenMode::Exclusive, &e);
    ASSERT_TRUE(t) << e.toStdString();
    // The edit is in the other row and another field, yet the save writes the whole table, so the
    // foreign bytes must come through without being decoded and encoded again.
    ASSERT_TRUE(t->setNumber(0, 2, dec("1"), &e));
    ASSERT_TRUE(t->save(&e)) << e.toStdString();
    auto again = Table::open(path, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(again);
    // Compared as stored bytes; text() would decode them, and bytes that are not GBK could not be
    // judged that way.
    EXPECT_EQ(again->bytes(1, 1).substr(0, 2), "\xFF\xFF");
    EXPECT_EQ(again->number(0, 2), dec("1"));
}

// Goes through the modes in pairs: an exclusive holder keeps out exclusive and shared openings but
// not readers, and shared holders admit one another but may not remove rows.
TEST(Table, ExclusiveUseIsExclusive) {
    QTemporaryDir dir;
    const QString path = savedSample(dir);
    QString e;
    auto a = Table::open(path, OpenMode::Exclusive, &e);
    ASSERT_TRUE(a);
    EXPECT_FALSE(Table::open(path, OpenMode::Exclusive, &e));
    EXPECT_FALSE(Table::open(path, OpenMode::Shared, &e));
    EXPECT_TRUE(Table::open(path, OpenMode::ReadOnly, &e));
    // Saving puts a new file under the name. A lock left on the old file would let the next
    // exclusive open succeed while this table is still in use.
    ASSERT_TRUE(a->save(&e));
    EXPECT_FALSE(Table::open(path, OpenMode::Exclusive, &e)) << "lock must follow the saved file";
    // The exclusive lock has to be given up here, or both shared openings below would be refused.
    a.reset();
    auto s1 = Table::open(path, OpenMode::Shared, &e);
    auto s2 = Table::open(path, OpenMode::Shared, &e);
    ASSERT_TRUE(s1 && s2);
    // Removing rows renumbers those after them, so all three ways of doing it are tried on a
    // shared table and must be refused.
    EXPECT_FALSE(s1->pack(&e)) << "removing rows needs exclusive use";
    EXPECT_FALSE(s1->zap(&e));
    EXPECT_FALSE(s1->removeRows({1}, &e));
    auto ro = Table::open(path, OpenMode::ReadOnly, &e);
    EXPECT_FALSE(ro->save(&e));
}

TEST(Table, AppendingManyBlankRowsKeepsRowsAndLookups) {
    Table t({{"k", FieldType::Char, 4, 0}, {"n", FieldType::Numeric, 6, 2}});
    QString e;
    t.setText(t.appendBlank(), 0, u"a", &e);
    ASSERT_EQ(t.findFirst(0, u"a"), 0); // a lookup is kept from here on
    // Asking for no rows adds none and returns the row count, which is where the next row would
    // go; the next call returns the same 1.
    EXPECT_EQ(t.appendBlank(0), 1);
    const int first = t.appendBlank(3000); // past the first reservation
    ASSERT_EQ(first, 1);
    ASSERT_EQ(t.rowCount(), 3001);
    EXPECT_EQ(t.text(0, 0), "a");
    // New rows must be filled with blanks and not with zero bytes or whatever the memory held; a
    // row far from both ends is looked at.
    EXPECT_TRUE(t.bytes(2999, 1).find_first_not_of(' ') == std::string_view::npos);
    t.setText(3000, 0, u"z", &e);
    t.setText(1500, 0, u"m", &e);
    // The lookup built when the table had one row must now find rows 1500 and 3000, and still find
    // the first one.
    EXPECT_EQ(t.findFirst(0, u"z"), 3000);
    EXPECT_EQ(t.findFirst(0, u"m"), 1500);
    EXPECT_EQ(t.findFirst(0, u"a"), 0);
}

TEST(Table, MarkPackAndZap) {
    Table t({{"k", FieldType::Char, 4, 0}});
    QString e;
    for (const char16_t* k : {u"a", u"b", u"c", u"d"}) t.setText(t.appendBlank(), 0, k, &e);
    // Returns how many rows it marked. Marking takes nothing out, so the count of rows stays 4
    // until pack() removes b and d.
    EXPECT_EQ(t.markWhere([](const Table& x, int r) { return x.text(r, 0) == "b" || x.text(r, 0) == "d"; }), 2);
    t.setDeleted(0, true);
    t.setDeleted(0, false);
    EXPECT_EQ(t.rowCount(), 4);
    ASSERT_TRUE(t.pack(&e));
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.text(0, 0), "a");
    EXPECT_EQ(t.text(1, 0), "c");
    ASSERT_TRUE(t.zap(&e));
    EXPECT_EQ(t.rowCount(), 0);
}

TEST(Table, RemoveRowsByListKeepsOrderAndIgnoresMarks) {
    struct Case {
        const char* name;
        // One entry per row, by position: nonzero removes the row, 0 keeps it. Rows past the end
        // of the list are kept, so {0, 1} takes out only b.
        std::vector<char> which;
        const char* left;
    } cases[] = {
        {"none", {0, 0, 0, 0, 0}, "abcde"}, {"first", {1}, "bcde"},
        {"last", {0, 0, 0, 0, 1}, "abcd"},  {"scattered", {0, 1, 0, 1, 1}, "ac"},
        {"all", {1, 1, 1, 1, 1}, ""},       {"short list leaves the rest", {0, 1}, "acde"},
    };
    for (const Case& c : cases) {
        Table t({{"k", FieldType::Char, 4, 0}});
        QString e;
        for (const char16_t* k : {u"a", u"b", u"c", u"d", u"e"}) t.setText(t.appendBlank(), 0, k, &e);
        // Row 2 is "c", which must still be there in the cases that do not list it; pack() would
        // have removed it.
        t.setDeleted(2, true); // a mark alone does not remove
        ASSERT_TRUE(t.removeRows(c.which, &e)) << c.name;
        QString left;
        for (int r = 0; r < t.rowCount(); ++r) left += t.text(r, 0);
        EXPECT_EQ(left, QString::fromLatin1(c.left)) << c.name;
    }
}

TEST(Table, AppendingALargeTableKeepsOrderAndReportsTheFirstBadRow) {
    // Large enough to be copied on several cores.
    Table src({{"k", FieldType::Char, 8, 0}, {"n", FieldType::Numeric, 8, 2}});
    QString e;
    for (int i = 0; i < 70000; ++i) {
        const int r = src.appendBlank();
        src.setText(r, 0, QString::number(i), &e);
        src.setNumber(r, 1, Decimal(i, 2), &e);
    }
    // Leaving out row 3 cancels the shift caused by the row dst already holds: source row 2 lands
    // at 3, and from source row 4 on both numbers are the same. That is why the total is 70000
    // again.
    src.setDeleted(3, true);
    Table dst({{"k", FieldType::Char, 8, 0}, {"n", FieldType::Numeric, 10, 3}});
    dst.setText(dst.appendBlank(), 0, u"old", &e);
    ASSERT_TRUE(dst.appendFrom(src, &e)) << e.toStdString();
    ASSERT_EQ(dst.rowCount(), 70000);
    EXPECT_EQ(dst.text(0, 0), "old");
    EXPECT_EQ(dst.text(3, 0), "2");
    EXPECT_EQ(dst.text(4, 0), "4") << "the deleted row is left out";
    EXPECT_EQ(dst.number(69999, 1), Decimal(69999, 2));

    // Too wide for the narrower field: one at the end of the first half, one just after it (met
    // first when the halves are copied side by side). The earlier is named, nothing is kept.
    Table narrow({{"k", FieldType::Char, 4, 0}});
    for (int r = 0; r < src.rowCount(); ++r) src.setText(r, 0, r == 34999 || r == 35001 ? u"wide!" : u"ok", &e);
    EXPECT_FALSE(narrow.appendFrom(src, &e));
    // Rows are counted from 1 in messages, so index 34999 is named as 35000.
    EXPECT_TRUE(e.contains("第 35000 行")) << e.toStdString();
    // Many rows before the bad one would have fitted; the append takes either all of them or none.
    EXPECT_EQ(narrow.rowCount(), 0);
}

// The two tables have their common fields in another order, in other letter case and with other
// widths. A source field without a partner is passed over, and a target field without one stays
// blank.
TEST(Table, AppendFromMatchesFieldsByName) {
    Table src({{"材料编号", FieldType::Char, 7, 0},
               {"extra", FieldType::Char, 3, 0},
               {"SL", FieldType::Numeric, 10, 3},
               {"rq", FieldType::Date, 8, 0}});
    Table dst({{"sl", FieldType::Numeric, 12, 2},
               {"材料编号", FieldType::Char, 10, 0},
               {"JM", FieldType::Char, 4, 0},
               {"RQ", FieldType::Date, 8, 0}});
    QString e;
    for (int i = 0; i < 3; ++i) {
        const int r = src.appendBlank();
        src.setText(r, 0, QStringLiteral("010100%1").arg(i), &e);
        src.setText(r, 1, u"x", &e);
        src.setNumber(r, 2, Decimal(1005 + i, 3), &e);
        src.setDate(r, 3, QDate(2024, 1, 1 + i), &e);
    }
    src.setDeleted(2, true);
    ASSERT_TRUE(dst.appendFrom(src, &e)) << e.toStdString();
    ASSERT_EQ(dst.rowCount(), 2); // the deleted row stays behind
    EXPECT_EQ(dst.text(1, 1), "0101001");
    EXPECT_EQ(dst.number(0, 0).toString(), "1.01"); // 1.005 stored at two decimals
    EXPECT_EQ(dst.text(0, 2), "");
    EXPECT_EQ(dst.date(1, 3), QDate(2024, 1, 2));
    // The filter is asked about rows of the source. Of the codes ending in 0, 1 and 2 it takes the
    // second, so one row joins the two already there.
    ASSERT_TRUE(dst.appendFrom(src, &e, [](const Table& t, int r) { return t.text(r, 0).endsWith('1'); }));
    EXPECT_EQ(dst.rowCount(), 3);

    // A value that does not fit stops the whole append.
    Table narrow({{"材料编号", FieldType::Char, 4, 0}});
    narrow.appendBlank();
    EXPECT_FALSE(narrow.appendFrom(src, &e));
    EXPECT_TRUE(e.contains("材料编号")) << e.toStdString();
    // The blank row that was there before the failed append is kept, and nothing is added after
    // it.
    EXPECT_EQ(narrow.rowCount(), 1);
}

TEST(Table, SortAndTotalByKey) {
    Table t({{"code", FieldType::Char, 7, 0},
             {"dir", FieldType::Char, 2, 0},
             {"sl", FieldType::Numeric, 8, 3},
             {"je", FieldType::Numeric, 10, 2},
             {"note", FieldType::Char, 4, 0}});
    QString e;
    struct Row {
        const char16_t* code;
        const char16_t* dir;
        const char* sl;
        const char* je;
        const char16_t* note;
    };
    for (const Row& r : {Row{u"0102001", u"收", "1", "10", u"a"}, Row{u"0101001", u"支", "2", "20", u"b"},
                         Row{u"0101001", u"收", "3", "30", u"c"}, Row{u"0102001", u"收", "4.5", "45.05", u"d"},
                         Row{u"0101001", u"收", "5", "50", u"e"}}) {
        const int i = t.appendBlank();
        t.setText(i, 0, r.code, &e);
        t.setText(i, 1, r.dir, &e);
        t.setNumber(i, 2, dec(r.sl), &e);
        t.setNumber(i, 3, dec(r.je), &e);
        t.setText(i, 4, r.note, &e);
    }
    // The original is left as it is and a sorted copy returned; the later call on t relies on
    // that.
    const Table sorted = t.sortedBy({0, 1});
    QStringList order;
    for (int r = 0; r < sorted.rowCount(); ++r) order << sorted.text(r, 4);
    // Stable: equal keys keep their order; "支" sorts by its GBK bytes after "收".
    EXPECT_EQ(order.join(""), "cebad");
    // Rows with the same code and direction become one: c and e give 3 + 5 = 8 and 30 + 50 = 80, b
    // stands alone, and a and d give 10 + 45.05 = 55.05.
    auto total = sorted.totalledBy({0, 1}, {2, 3}, &e);
    ASSERT_TRUE(total) << e.toStdString();
    ASSERT_EQ(total->rowCount(), 3);
    EXPECT_EQ(total->number(0, 2), dec("8"));
    EXPECT_EQ(total->number(0, 3), dec("80"));
    EXPECT_EQ(total->text(0, 4), "c"); // other fields from the run's first row
    EXPECT_EQ(total->number(2, 3), dec("55.05"));

    const Table numeric = t.sortedBy({2}, [](const Table& x, int r) { return x.text(r, 1) == "收"; });
    ASSERT_EQ(numeric.rowCount(), 4);
    EXPECT_EQ(numeric.text(3, 4), "e"); // 5 after 4.5: by value, not by text

    // A total that no longer fits its field is refused.
    Table small({{"k", FieldType::Char, 1, 0}, {"n", FieldType::Numeric, 3, 0}});
    for (int i = 0; i < 2; ++i) {
        const int r = small.appendBlank();
        small.setText(r, 0, u"a", &e);
        // Each 600 fits the three places of the field, but the sum of 1200 needs four.
        small.setNumber(r, 1, dec("600"), &e);
    }
    // Cleared so that a message found afterwards can only come from totalledBy.
    e.clear();
    EXPECT_FALSE(small.totalledBy({0}, {1}, &e));
    EXPECT_FALSE(e.isEmpty());
}

TEST(Table, KeyLookupsTrimAndTakeTheFirstRow) {
    Table t(
        {{"材料编号", FieldType::Char, 7, 0}, {"队伍编号", FieldType::Numeric, 2, 0}, {"n", FieldType::Char, 3, 0}});
    QString e;
    struct Row {
        const char16_t* code;
        int team;
        const char16_t* n;
    };
    // The first code has a blank in front and still counts as equal to the second, so finding row
    // 0 shows that blanks are trimmed on both sides. The last row has an empty code, which a
    // search for an empty code must not return.
    for (const Row& r : {Row{u" 0101", 1, u"a"}, Row{u"0101", 2, u"b"}, Row{u"0102", 12, u"c"}, Row{u"", 0, u"d"}}) {
        const int i = t.appendBlank();
        t.setText(i, 0, r.code, &e);
        t.setNumber(i, 1, Decimal(r.team, 0), &e);
        t.setText(i, 2, r.n, &e);
    }
    EXPECT_EQ(t.findFirst(0, u"0101 "), 0);
    EXPECT_EQ(t.findFirst(0, u""), -1) << "an empty code finds nothing";
    EXPECT_EQ(t.findFirst(0, u"010"), -1) << "equality, not a prefix";
    EXPECT_EQ(t.findFirst(1, u"12"), 2);
    // Found by value: 12.0 and the stored 12 differ in their decimals but are equal.
    EXPECT_EQ(t.findFirst(1, dec("12.0")), 2);
    EXPECT_EQ(t.findFirstBytes(0, "0102      "), 2) << "stored bytes, padded as a field holds them";
    EXPECT_EQ(t.findFirstBytes(1, " 12"), 2) << "a number field compares by value";
    t.setDeleted(0, true);
    // A row marked deleted is passed over, so the next row with the same code is found, unless the
    // third argument asks for marked rows too.
    EXPECT_EQ(t.findFirst(0, u"0101"), 1);
    EXPECT_EQ(t.findFirst(0, u"0101", true), 0);
    // The lookup follows edits and appends.
    t.setText(2, 0, u"0199", &e);
    // Both sides of the edit are checked: the old code must be gone from the lookup and the new
    // one must lead to the row.
    EXPECT_EQ(t.findFirst(0, u"0102"), -1);
    EXPECT_EQ(t.findFirst(0, u"0199"), 2);
    const int r = t.appendBlank();
    t.setText(r, 0, u"0300", &e);
    // The row was appended blank and given its code afterwards, so the lookup has to follow both
    // steps.
    EXPECT_EQ(t.findFirst(0, u"0300"), r);
}

// Date and logical fields are looked up by their stored bytes (no endless detour through text).
TEST(Table, KeyLookupsOnDateAndLogicalFields) {
    Table t({{"材料编号", FieldType::Date, 8, 0}, {"ok", FieldType::Logical, 1, 0}});
    QString e;
    for (const int day : {7, 8}) {
        const int r = t.appendBlank();
        t.setDate(r, 0, QDate(2005, 3, day), &e);
        t.setLogical(r, 1, day == 8, &e);
    }
    EXPECT_EQ(t.findFirst(0, u"20050308"), 1);
    EXPECT_EQ(t.findFirstBytes(0, "20050307"), 0);
    // A stored date is eight digits without separators, so the dashed spelling matches no row.
    EXPECT_EQ(t.findFirst(0, u"2005-03-07"), -1);
    EXPECT_EQ(t.findFirst(1, u"T"), 1);
}

// What was read is written back as it was: Float fields stay F, a name that fills all 11
// bytes keeps them; a date or logical field's stray decimals byte is read (and written) as 0.
TEST(Table, HeadersRoundTrip) {
    QTemporaryDir dir;
    RawTable raw = everyType(0x03, 0);
    // Eleven bytes take up the whole name area, leaving no room for a closing NUL; a reader that
    // waited for one would run into the type byte.
    raw.fields[1].name = "ABCDEFGHIJK";
    raw.fields[4].decimals = 200;
    raw.fields[5].decimals = 12;
    const QString path = dir.filePath("T.DBF");
    writeAll(path, raw.bytes());
    QString e;
    auto t = Table::open(path, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(t) << e.toStdString();
    EXPECT_EQ(t->fields()[1].name, "ABCDEFGHIJK");
    EXPECT_EQ(t->fields()[4].decimals, 0);
    EXPECT_EQ(t->fields()[5].decimals, 0);
    EXPECT_TRUE(t->number(1, 4).isZero());
    const QString copy = dir.filePath("copy.dbf");
    ASSERT_TRUE(t->saveAs(copy, &e)) << e.toStdString();
    const QByteArray saved = readAll(copy);
    // Descriptor 3 begins at 32 + 3 * 32 and holds its type at byte 11. Written as N, the figure
    // would still read the same, so the byte itself is checked.
    EXPECT_EQ(saved[32 + 3 * 32 + 11], 'F');
    EXPECT_EQ(saved.mid(32 + 32, 11), QByteArray("ABCDEFGHIJK"));
    auto back = Table::open(copy, OpenMode::ReadOnly, &e);
    ASSERT_TRUE(back) << e.toStdString();
    EXPECT_EQ(back->fields()[3].type, FieldType::Float);
    EXPECT_EQ(back->fieldIndex(u"ABCDEFGHIJK"), 1);
}

// A pipe or device in place of a table is refused at once, not waited on.
TEST(Table, OnlyRegularFilesOpen) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("kmdmku.dbf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a pipe that nobody writes to can block for ever. The open is tried in a child whose
    // alarm ends it after ten seconds, so a hang becomes a failed test and does not stop the whole
    // run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(10);
        QString e;
        const bool refused =
            !Table::open(fifo, OpenMode::ReadOnly, &e) && e.contains("kmdmku.dbf") && e.contains("不是普通文件");
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the alarm has not exited by itself, so WIFEXITED tells a hang from a wrong
    // message, which gives status 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::Exclusive}) {
        QString e;
        EXPECT_FALSE(Table::open("/dev/null", mode, &e));
        EXPECT_TRUE(e.contains("不是普通文件")) << e.toStdString();
    }
}

TEST(Table, RefusalsNameTheSystemsReasonInChinese) {
    QTemporaryDir dir;
    // A folder opened for writing, and a path through a file as if it were a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sgdwku.dbf"));
    // An ordinary file used below as if it were a folder, which makes the system report a failure
    // other than a missing file.
    const QString plain = dir.filePath("plain.txt");
    ASSERT_TRUE(Table({{"a", FieldType::Char, 4, 0}}).saveAs(plain, nullptr));
    struct Case {
        QString path;
        OpenMode mode;
    } cases[] = {{dir.filePath("sgdwku.dbf"), OpenMode::Exclusive}, {plain + "/kmdmku.dbf", OpenMode::ReadOnly}};
    for (const Case& c : cases) {
        QString e;
        EXPECT_FALSE(Table::open(c.path, c.mode, &e)) << c.path.toStdString();
        // Only what follows the last full-width colon is examined, because the message may also
        // hold the path, whose Latin letters are in order.
        const QString reason = e.section(QStringLiteral("："), -1);
        EXPECT_FALSE(reason.isEmpty()) << e.toStdString();
        // Three Latin letters in a row would mean that the system's English wording had been
        // passed on.
        EXPECT_FALSE(reason.contains(QRegularExpression("[A-Za-z]{3,}"))) << e.toStdString();
    }
}

TEST(Table, SaveIsAtomicEvenWhenKilledMidway) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.dbf");
    // Makes 20000 rows of 201 bytes, about four megabytes, so that a save takes long enough to be
    // interrupted. All rows carry one letter, which makes a mixture of two saves recognisable.
    auto build = [](char fill) {
        Table t({{"a", FieldType::Char, 200, 0}});
        QString e;
        const QString v(180, QLatin1Char(fill));
        for (int i = 0; i < 20000; ++i) t.setText(t.appendBlank(), 0, v, &e);
        return t;
    };
    QString e;
    ASSERT_TRUE(build('a').saveAs(path, &e));
    for (int attempt = 0; attempt < 4; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Table b = build('b');
            Table a = build('a');
            // Saves the two contents in turn until it is killed; the loop has no other end.
            for (;;) {
                QString m;
                b.saveAs(path, &m);
                a.saveAs(path, &m);
            }
        }
        // The waits are 30, 47, 64 and 81 milliseconds, so the attempts strike at different
        // moments. If the child is still building its tables, the file from before must be found.
        usleep(useconds_t(30000 + attempt * 17000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        auto t = Table::open(path, OpenMode::ReadOnly, &e);
        ASSERT_TRUE(t) << e.toStdString();
        ASSERT_EQ(t->rowCount(), 20000);
        // The first and last rows are compared with each other and not with a fixed letter, since
        // either content is a complete save.
        const QString first = t->text(0, 0);
        EXPECT_EQ(t->text(19999, 0), first) << "a mixture of two saves";
    }
    // Left-over temporaries are hidden files beside the table, never the table itself.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) EXPECT_EQ(name, "big.dbf");
}

TEST(Table, FailedSaveLeavesTheOldFile) {
    // A disk that fills up mid-write: the file-size limit makes the write fail, root or not.
    QTemporaryDir dir;
    const QString path = savedSample(dir);
    const QByteArray before = readAll(path);
    // The file-size limit is set in a child because it holds for the whole process and would make
    // later writes of the test program fail.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which would end the process. Ignored, it leaves the
        // write to fail with an error that save() has to report.
        signal(SIGXFSZ, SIG_IGN);
        QString e;
        auto t = Table::open(path, OpenMode::Exclusive, &e);
        for (int i = 0; i < 100; ++i) t->setText(t->appendBlank(), 2, u"很长的一段", &e);
        // Seven fields make a header of 257 bytes, so with 200 allowed the new file cannot be
        // completed.
        rlimit lim{200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
        const bool saved = t->save(&e);
        _exit(!saved && e.contains("sample.dbf") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "save should report the failure, naming the file";
    EXPECT_EQ(readAll(path), before);
    // Hidden files are listed as well, so a temporary left behind by the failed save would be
    // found.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) EXPECT_EQ(name, "sample.dbf");
}

// Large tables are filled in slices side by side, and callers set rows of a table from several
// threads: every row must come out right, whichever thread wrote it.
TEST(Table, FiguresOfManyRowsSetSideBySide) {
    Table t(slipLike());
    const int rows = 100000;
    t.reserve(rows);
    for (int r = 0; r < rows; ++r) t.appendBlank();
    QString e;
    ASSERT_TRUE(t.setNumberAll(5, dec("12.5"), &e)) << e.toStdString();
    // Mismatches are counted and checked once, so that a fault touching many rows gives one
    // message and not 100000.
    int unfilled = 0;
    for (int r = 0; r < rows; ++r) unfilled += t.display(r, 5) != "12.50";
    EXPECT_EQ(unfilled, 0);
    // With two decimals the figure needs 14 places and the field has 12. The last row is read next
    // to see that the refusal left the earlier value.
    EXPECT_FALSE(t.setNumberAll(5, dec("12345678901.5"), &e)) << "too wide for every row";
    EXPECT_EQ(t.display(rows - 1, 5), "12.50");

    std::vector<std::thread> pool;
    // One message per thread, sized beforehand, so that no two threads write to the same string or
    // move the vector.
    std::vector<QString> errors(4);
    for (int k = 0; k < 4; ++k) {
        pool.emplace_back([&, k] {
            // Thread 0 takes rows 0, 4, 8 and so on, thread 1 rows 1, 5, 9. Neighbouring rows are
            // thus written by different threads, and a write reaching past its own row would
            // damage another's figure.
            for (int r = k; r < rows; r += 4) {
                if (!t.setNumber(r, 4, Decimal(r, 4), &errors[std::size_t(k)])) return;
            }
        });
    }
    for (std::thread& th : pool) th.join();
    for (const QString& err : errors) EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    int wrong = 0;
    for (int r = 0; r < rows; ++r) wrong += t.number(r, 4) != Decimal(r, 4);
    EXPECT_EQ(wrong, 0);
    // Writes from several threads must also leave the table known as changed.
    EXPECT_TRUE(t.isModified());
}

// Whether a figure is 0 is read from its bytes, several at a time: any digit 1 to 9 in any place
// of a field of any width makes it not 0, and nothing else does.
TEST(Table, AFigureIsZeroUnlessADigitOneToNineIsStoredAnywhere) {
    // The widths lie below, at and above 8 bytes, and 20 is no multiple of 8, so both whole groups
    // of bytes and what remains at the end are read.
    Table t({{"A", FieldType::Numeric, 1, 0},
             {"B", FieldType::Numeric, 7, 2},
             {"C", FieldType::Numeric, 8, 0},
             {"D", FieldType::Numeric, 16, 2},
             {"E", FieldType::Numeric, 20, 3}});
    const int r = t.appendBlank();
    for (int f = 0; f < t.fieldCount(); ++f) {
        const int width = t.fields()[std::size_t(f)].width;
        for (int at = 0; at < width; ++at) {
            // Besides what a figure may contain, the list has '/' and ':', the characters just
            // before '0' and just after '9', where a range check that is off by one would show.
            // The NUL is added separately, as a literal would end there.
            for (const char c : std::string(" -.0123456789:/") + '\0') {
                std::string bytes(std::size_t(width), '0');
                // Place 0 is blank unless it is the one being tested, and the other places hold
                // '0', so the byte put at the tested place alone decides the answer.
                bytes[0] = ' ';
                bytes[std::size_t(at)] = c;
                // The bytes go in as given, which lets the test store ones that no number would be
                // formatted to.
                ASSERT_TRUE(t.setFormatted(r, f, bytes, nullptr));
                ASSERT_EQ(t.isZero(r, f), !(c >= '1' && c <= '9'))
                    << "width " << width << " place " << at << " byte " << int(c);
            }
        }
    }
}
