// SPDX-License-Identifier: GPL-3.0-or-later
// `check`'s table verification over files damaged the ways real folders get damaged.

#include "store/table.h"
#include "store/verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sys/stat.h>

using namespace tess;

namespace {

// Four rows of a text, a number, a date and a logical field; header 32 + 4×32 + 1 = 161 bytes.
QByteArray soundTable(const QString& path) {
    // The offsets below are worked out by hand from these widths and this order, so a field added
    // or resized here means changing kHeaderLength, kRecord and the damage cases too.
    Table t({{QStringLiteral("材料编号"), FieldType::Char, 7, 0},
             {QStringLiteral("数量"), FieldType::Numeric, 10, 3},
             {QStringLiteral("日期"), FieldType::Date, 8, 0},
             {QStringLiteral("OK"), FieldType::Logical, 1, 0}});
    // Codes run from 0101000 to 0101003 and fill the 7 wide field exactly; dates run from 1 to 4
    // March, and the logical alternates from false.
    for (int i = 0; i < 4; ++i) {
        const int r = t.appendBlank();
        t.setText(r, 0, QStringLiteral("010100%1").arg(i), nullptr);
        t.setNumber(r, 1, Decimal(1500 + i, 3), nullptr);
        t.setDate(r, 2, QDate(2025, 3, i + 1), nullptr);
        t.setLogical(r, 3, i % 2, nullptr);
    }
    // An ASSERT needs a function returning void, so a failed save is recorded here and the
    // function still returns what it can read.
    EXPECT_TRUE(t.saveAs(path, nullptr));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The record's leading 1 is the delete mark, giving 27 bytes: mark at 0, text from 1, number from
// 8, date from 18, logical at 26.
constexpr int kHeaderLength = 161, kRecord = 1 + 7 + 10 + 8 + 1;

// Replaces the whole file, so a shortened copy keeps no tail of the previous one. The QFile closes
// on return, which puts the bytes on disk before anyone reads them.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The descriptor of field `i` (from 0) of the sound table.
constexpr int descriptor(int i) { return 32 + i * 32; }
// File position of a byte within a record, rows counted from 0 and offset 0 being the delete mark.
// For example at(1, 11) is 161 + 27 + 11 = 199, the fourth character of the second row's number.
constexpr int at(int row, int offset) { return kHeaderLength + row * kRecord + offset; }

// Check reports what a reader refuses, in the reader's words, and passes what a reader opens.
TEST(Verify, FaultsAreWhatTheReaderRefusesInItsWords) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("2025WZ3.dbf");
    const QByteArray sound = soundTable(path);
    // The undamaged file has to pass first, or a fault reported later could not be put down to the
    // damage.
    ASSERT_TRUE(verify::table(path).isEmpty()) << verify::table(path).join('\n').toStdString();
    const struct {
        const char* what;
        // Edits the bytes in place. In the dBase header byte 4 is the low byte of the record count
        // and byte 10 that of the record length; within a descriptor, byte 11 is the type and byte
        // 16 the width. Cutting kRecord + 1 = 28 bytes takes the end mark and one record, which
        // leaves room for 3.
        std::function<void(QByteArray&)> damage;
        const char* says; // empty: sound
    } cases[] = {
        {"record count too small", [](QByteArray& b) { b[4] = 2; }, "表头记录数为 2，文件却容得下 4 条记录"},
        {"record count zero", [](QByteArray& b) { b[4] = 0; }, "表头记录数为 0，文件却容得下 4 条记录"},
        {"file cut short", [](QByteArray& b) { b.chop(kRecord + 1); }, "表头记录数为 4，文件只容得下 3 条记录"},
        {"same field name twice", [](QByteArray& b) { b.replace(descriptor(2), 3, QByteArray("OK\0", 3)); },
         "字段名“OK”重复"},
        {"field list without its end", [](QByteArray& b) { b[kHeaderLength - 1] = 'x'; }, "与字段说明不符"},
        {"record length wrong", [](QByteArray& b) { b[10] = char(kRecord + 1); }, "与字段宽度之和"},
        {"a type no reader takes", [](QByteArray& b) { b[descriptor(3) + 11] = 'M'; }, "的类型“M”本程序不支持"},
        {"a width of 0", [](QByteArray& b) { b[descriptor(0) + 16] = 0; }, "字段“材料编号” 的宽度为 0"},
        {"a figure field 255 wide", [](QByteArray& b) { b[descriptor(1) + 16] = char(255); },
         "字段“数量” 的宽度 255 或小数位 3 无效"},
        {"a figure garbled", [](QByteArray& b) { b[at(1, 1 + 7 + 3)] = 'x'; }, "第 2 行字段“数量”的值"},
        {"a figure with an exponent", [](QByteArray& b) { b.replace(at(0, 8), 10, "    1.5E+3"); },
         "第 1 行字段“数量”的值“1.5E+3”无效"},
        {"a date garbled", [](QByteArray& b) { b.replace(at(2, 18), 8, "20251341"); },
         "第 3 行字段“日期”的值“20251341”无效"},
        {"the key field renamed",
         [](QByteArray& b) { b.replace(descriptor(0), 11, QByteArray("N____\0\0\0\0\0\0", 11)); },
         "缺少字段“材料编号”（表中的字段 “N____”、“OK” 不是本表的字段"},
        {"not a table", [](QByteArray& b) { b = "hello"; }, "不是 dBase 表或已损坏"},
        {"a date of zeros", [](QByteArray& b) { b.replace(at(2, 18), 8, "00000000"); }, ""},
        {"a logical of another writer", [](QByteArray& b) { b[at(3, 26)] = 'x'; }, ""},
        {"a delete mark of another writer", [](QByteArray& b) { b[at(0, 0)] = '#'; }, ""},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so damage never adds up from one case to the next.
        QByteArray bytes = sound;
        c.damage(bytes);
        write(path, bytes);
        const QStringList faults = verify::table(path);
        QString readerSays;
        const bool opens = Table::open(path, OpenMode::ReadOnly, &readerSays).has_value();
        // The central rule: check finds no fault exactly when the reader opens the file.
        EXPECT_EQ(faults.isEmpty(), opens) << c.what << ": " << faults.join('\n').toStdString();
        if (!*c.says) continue;
        // Stops the test unless there is exactly one fault, since faults[0] is read below.
        ASSERT_EQ(faults.size(), 1) << c.what << ": " << faults.join('\n').toStdString();
        EXPECT_TRUE(faults[0].startsWith(QStringLiteral("文件 ") + path)) << c.what;
        EXPECT_TRUE(faults[0].contains(QString::fromUtf8(c.says))) << c.what << ": " << faults[0].toStdString();
        // The same fragment is looked for in both messages, which ties check's wording to the
        // reader's.
        EXPECT_TRUE(readerSays.contains(QString::fromUtf8(c.says))) << c.what << ": " << readerSays.toStdString();
    }
}

TEST(Verify, TextWiderThan255IsSoundAsTheReaderReadsIt) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("notes.dbf");
    // A width of 300 is more than the descriptor's single width byte can hold, 255 at most.
    Table t({{QStringLiteral("摘要"), FieldType::Char, 300, 0}});
    t.setText(t.appendBlank(), 0, QString(300, QLatin1Char('x')), nullptr);
    ASSERT_TRUE(t.saveAs(path, nullptr));
    EXPECT_TRUE(verify::table(path).isEmpty()) << verify::table(path).join('\n').toStdString();
    EXPECT_TRUE(Table::open(path, OpenMode::ReadOnly, nullptr).has_value());
}

// Random damage anywhere in the file: check and the reader always agree.
TEST(Verify, CheckAndTheReaderAgreeOnRandomDamage) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("2025WZ3.dbf");
    const QByteArray sound = soundTable(path);
    // The fixed seed makes every run draw the same damage, so a reported mutation number can be
    // reached again by running the loop from the start.
    std::mt19937 rng(20270102);
    // Bytes with a meaning in the format, such as delete marks, type letters, number characters,
    // the end of the field list and the end of the file. A uniform draw would hit a given one only
    // once in 256.
    const char interesting[] = {'\0', ' ', '*', '-', '.',  '0',    '9',        'E',       'M',
                                'N',  'C', 'D', 'x', '\r', '\x1a', char(0xFF), char(255), char(20)};
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = sound;
        const int changes = 1 + int(rng() % 3);
        for (int k = 0; k < changes; ++k) {
            const int pos = int(rng() % unsigned(bytes.size()));
            // About half the changes take a byte from the list and the rest any value at all.
            // sizeof serves as the element count because the elements are single chars.
            bytes[pos] = rng() % 2 ? interesting[rng() % sizeof interesting] : char(rng() % 256);
        }
        // About one file in ten also loses 0 to 39 bytes from its end, which can be more than a
        // whole 27 byte record.
        if (rng() % 10 == 0) bytes.chop(int(rng() % 40));
        write(path, bytes);
        const bool sane = verify::table(path).isEmpty();
        const bool opens = Table::open(path, OpenMode::ReadOnly, nullptr).has_value();
        refused += !opens;
        ASSERT_EQ(sane, opens) << "mutation " << i << ": " << verify::table(path).join('\n').toStdString();
    }
    EXPECT_GT(refused, 300); // the damage reached the checks, not only text bytes
}

TEST(Verify, AFolderIsCheckedTableByTableAndAFifoDoesNotHang) {
    QTemporaryDir tmp;
    const AppDir app(tmp.path());
    QDir().mkpath(app.data());
    soundTable(app.data() + "/2025WZ3.DBF");
    soundTable(app.root() + "/wzku.dbf");
    // The folder is without faults before the FIFO is added, so the single fault expected below
    // can only come from what follows.
    EXPECT_TRUE(verify::tablesOf(app).isEmpty());
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(app.data() + "/2025ye3.dbf").constData(), 0644), 0);
    // An empty file that is not a table, which must add no fault of its own.
    QFile(app.root() + "/notes.txt").open(QIODevice::WriteOnly);
    const QStringList faults = verify::tablesOf(app);
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains("2025ye3.dbf")) << faults[0].toStdString();
}

} // namespace
