// `check`'s table verification over files damaged the ways real folders get damaged.

#include "store/table.h"
#include "store/verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tess;

namespace {

// Four rows of a text, a number, a date and a logical field; header 32 + 4×32 + 1 = 161 bytes.
QByteArray soundTable(const QString& path) {
    // Widths add up to 26, plus one byte of delete mark per record. The names are stored in GBK,
    // two bytes per Chinese character.
    Table t({{QStringLiteral("材料编号"), FieldType::Char, 7, 0},
             {QStringLiteral("数量"), FieldType::Numeric, 10, 3},
             {QStringLiteral("日期"), FieldType::Date, 8, 0},
             {QStringLiteral("OK"), FieldType::Logical, 1, 0}});
    for (int i = 0; i < 4; ++i) {
        const int r = t.appendBlank();
        // Seven characters, "0101000" to "0101003", fill the field exactly.
        t.setText(r, 0, QStringLiteral("010100%1").arg(i), nullptr);
        t.setNumber(r, 1, Decimal(1500 + i, 3), nullptr);
        t.setDate(r, 2, QDate(2025, 3, i + 1), nullptr);
        t.setLogical(r, 3, i % 2, nullptr);
    }
    EXPECT_TRUE(t.saveAs(path, nullptr));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    // The saved bytes are handed back so each case can damage its own copy in memory.
    return f.readAll();
}

// Within a record the delete mark is at offset 0, the text at 1, the number at 8, the date at 18
// and the logical at 26, so a record takes 27 bytes.
constexpr int kHeaderLength = 161, kRecord = 1 + 7 + 10 + 8 + 1;

TEST(Verify, EachDamageIsOneLineNamingTheFile) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("2025WZ3.dbf");
    const QByteArray sound = soundTable(path);
    // The undamaged file must give no faults, or a fault found later could not be put down to the
    // damage.
    ASSERT_TRUE(verify::table(path).isEmpty()) << verify::table(path).join('\n').toStdString();
    // Rows count from 0 here but from 1 in the messages: at(1, 11) is 161 + 27 + 11 = 199, inside
    // the figure of record 2.
    const auto at = [](int row, int offset) { return kHeaderLength + row * kRecord + offset; };
    // Header bytes patched below are low bytes of little-endian numbers: 4 for the record count,
    // 10 for the record length. Cutting 28 bytes takes the end-of-file byte and one whole record,
    // leaving exactly three. The NUL after "OK" ends the name before what remains of the old one.
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* says;
    } cases[] = {
        {"record count too small", [](QByteArray& b) { b[4] = 2; }, "表头记录数 2，文件中有 4 条记录的数据"},
        {"record count zero", [](QByteArray& b) { b[4] = 0; }, "表头记录数 0，文件中有 4 条记录的数据"},
        {"file cut short", [](QByteArray& b) { b.chop(kRecord + 1); }, "表头记录数 4，文件只容 3 条记录"},
        {"same field name twice", [](QByteArray& b) { b.replace(32 + 2 * 32, 3, QByteArray("OK\0", 3)); }, "字段名“OK”重复"},
        {"field list without its end", [](QByteArray& b) { b[kHeaderLength - 1] = 'x'; }, "字段表缺少结束符"},
        {"record length wrong", [](QByteArray& b) { b[10] = char(kRecord + 1); }, "与字段宽度之和"},
        {"a figure garbled", [&](QByteArray& b) { b[at(1, 1 + 7 + 3)] = 'x'; }, "第 2 条记录的字段“数量”的值无法读取"},
        {"a date garbled", [&](QByteArray& b) { b.replace(at(2, 18), 8, "20251341"); }, "第 3 条记录的字段“日期”的值无法读取"},
        {"a logical garbled", [&](QByteArray& b) { b[at(3, 26)] = 'x'; }, "第 4 条记录的字段“OK”的值无法读取"},
        {"a delete mark garbled", [&](QByteArray& b) { b[at(0, 0)] = '#'; }, "第 1 条记录的删除标记无法识别"},
        {"not a table", [](QByteArray& b) { b = "hello"; }, "不是 dBase 表或已损坏"},
    };
    for (const auto& c : cases) {
        QByteArray bytes = sound;
        c.damage(bytes);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing writes out the buffered bytes before the check reads the file.
        f.close();
        const QStringList faults = verify::table(path);
        // Exactly one line: a single damage must not set off further faults.
        ASSERT_EQ(faults.size(), 1) << c.what << ": " << faults.join('\n').toStdString();
        EXPECT_TRUE(faults[0].startsWith(QStringLiteral("文件 ") + path)) << c.what;
        EXPECT_TRUE(faults[0].contains(QString::fromUtf8(c.says))) << c.what << ": " << faults[0].toStdString();
    }
}

TEST(Verify, AFolderIsCheckedTableByTableAndAFifoDoesNotHang) {
    QTemporaryDir tmp;
    const AppDir app(tmp.path());
    QDir().mkpath(app.data());
    soundTable(app.data() + "/2025WZ3.DBF");
    soundTable(app.root() + "/wzku.dbf");
    EXPECT_TRUE(verify::tablesOf(app).isEmpty());
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here;
    // it has to be reported without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(app.data() + "/2025ye3.dbf").constData(), 0644), 0);
    QFile(app.root() + "/notes.txt").open(QIODevice::WriteOnly);
    const QStringList faults = verify::tablesOf(app);
    // The one fault is the FIFO's, so the empty text file is passed over.
    ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
    EXPECT_TRUE(faults[0].contains("2025ye3.dbf")) << faults[0].toStdString();
}

} // namespace
