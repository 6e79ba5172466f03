// SPDX-License-Identifier: GPL-3.0-or-later
// What the folder's own files may be and hold: the operator table kept from other users, no
// table read through a link, no control character stored in a cell, and messages that quote a
// cell at a readable length.

#include "store/catalogue.h"
#include "store/files.h"
#include "store/messages.h"
#include "store/table.h"
#include "store/tablestream.h"
#include "store/verify.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tess;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// The password hashes of zcb.dbf: 0600, or 0660 in a folder its group shares; also a file an
// earlier run made readable, and after every save. Other tables keep the usual permissions.
TEST(OperatorTable, IsKeptFromOtherUsers) {
    const struct {
        const char* what;
        unsigned folderMode;
        unsigned expected;
    } cases[] = {{"own folder", 0755, 0600}, {"office folder shared by its group", 02775, 0660}};
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        const AppDir app(tmp.filePath("app"));
        ASSERT_TRUE(QDir().mkpath(app.root()));
        ASSERT_EQ(::chmod(QFile::encodeName(app.root()).constData(), c.folderMode), 0);
        QString e;
        ASSERT_TRUE(catalogue::init(app, nullptr, &e)) << e.toStdString();
        const QString zcb = catalogue::pathOf(app, u"zcb");
        EXPECT_EQ(modeOf(zcb), c.expected) << c.what;
        EXPECT_EQ(modeOf(catalogue::pathOf(app, u"wzku")), 0666u & ~processUmask()) << c.what;

        auto t = Table::open(zcb, OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        t->setText(t->appendBlank(), 0, QStringLiteral("王工"), &e);
        ASSERT_TRUE(t->save(&e)) << e.toStdString();
        EXPECT_EQ(modeOf(zcb), c.expected) << c.what << ", after a save";

        ASSERT_EQ(::chmod(QFile::encodeName(zcb).constData(), 0644), 0);
        ASSERT_TRUE(catalogue::init(app, nullptr, &e));
        EXPECT_EQ(modeOf(zcb), c.expected) << c.what << ", made readable before";
        const QString copy = QDir(app.data()).filePath("zcb.dbf");
        ASSERT_TRUE(copyFile(zcb, copy, &e));
        EXPECT_EQ(modeOf(copy), 0600u) << c.what << ", a copy in a folder not shared";
        const QString kept = tmp.filePath("zcb.dbf"); // as a snapshot keeps it
        ASSERT_TRUE(copyStaged(zcb, kept, &e)) << e.toStdString();
        EXPECT_EQ(modeOf(kept), 0600u) << c.what << ", a copy staged in a folder not shared";
    }
}

// A link where a table should be is refused, whatever it points at; so is a link or a file
// where one of the folder's own folders should be.
TEST(Links, NoTableIsReadThroughALinkAndNoOwnFolderIsOne) {
    QTemporaryDir tmp, outside;
    const QString real = QDir(outside.path()).filePath("real.dbf");
    ASSERT_TRUE(Table({{QStringLiteral("名称"), FieldType::Char, 10, 0}}).saveAs(real, nullptr));
    const QString link = QDir(tmp.path()).filePath("kmdmku.dbf");
    ASSERT_TRUE(QFile::link(real, link));
    for (const OpenMode mode : {OpenMode::ReadOnly, OpenMode::Shared, OpenMode::Exclusive}) {
        QString e;
        EXPECT_FALSE(Table::open(link, mode, &e));
        EXPECT_TRUE(e.contains(QStringLiteral("链接"))) << e.toStdString();
    }
    EXPECT_FALSE(TableStream::open(link));
    EXPECT_TRUE(verify::table(link).join(QString()).contains(QStringLiteral("链接")));
    EXPECT_TRUE(Table::open(real, OpenMode::ReadOnly, nullptr));

    const QString linked = QDir(tmp.path()).filePath("snapshots");
    ASSERT_TRUE(QFile::link(outside.path(), linked));
    QString e;
    EXPECT_FALSE(ownFolder(linked, &e));
    EXPECT_TRUE(e.contains(QStringLiteral("链接"))) << e.toStdString();
    EXPECT_FALSE(ownFolder(real, &e));
    EXPECT_TRUE(ownFolder(QDir(tmp.path()).filePath("worklog"), &e)) << e.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(tmp.path()).filePath("worklog")).isDir());
}

// A NUL would cut a code short for every reader ("99010<NUL>12" read as "99010"); no other control
// character belongs in a code or a name. Refused with a message; the cell keeps what it held.
TEST(TextCells, ControlCharactersAreRefusedAndTheCellKeepsItsValue) {
    Table t(
        {{QStringLiteral("材料编号"), FieldType::Char, 10, 0}, {QStringLiteral("材料名称"), FieldType::Char, 36, 0}});
    const int r = t.appendBlank();
    ASSERT_TRUE(t.setText(r, 0, QStringLiteral("0101001"), nullptr));
    ASSERT_TRUE(t.setText(r, 1, QStringLiteral("钢筋"), nullptr));
    const struct {
        int field;
        QString typed;
        QString shown; // how the message shows it
    } cases[] = {
        {0,
         QString::fromUtf8("99010\0"
                           "12",
                           8),
         QStringLiteral("99010<NUL>12")},
        {1, QStringLiteral("螺纹\t钢"), QStringLiteral("螺纹<HT>钢")},
        {1, QStringLiteral("钢筋\n"), QStringLiteral("钢筋<LF>")},
        {1, QStringLiteral("\x1b[31m钢"), QStringLiteral("<ESC>[31m钢")},
        {1, QStringLiteral("钢\x7f"), QStringLiteral("钢<DEL>")},
    };
    for (const auto& c : cases) {
        for (const bool fromText : {false, true}) {
            QString e;
            EXPECT_FALSE(fromText ? t.setFromText(r, c.field, c.typed, &e) : t.setText(r, c.field, c.typed, &e))
                << c.shown.toStdString();
            EXPECT_TRUE(e.contains(QStringLiteral("控制字符")) && e.contains(c.shown)) << e.toStdString();
        }
    }
    EXPECT_EQ(t.trimmed(r, 0), QStringLiteral("0101001"));
    EXPECT_EQ(t.trimmed(r, 1), QStringLiteral("钢筋"));
    EXPECT_TRUE(t.setText(r, 1, QStringLiteral("HRB400 Φ16"), nullptr));
}

// A message quotes at most a readable piece of what was typed or pasted, marked as cut.
TEST(TextCells, AMessageQuotesALongCellCut) {
    Table t(
        {{QStringLiteral("材料名称"), FieldType::Char, 36, 0}, {QStringLiteral("数量"), FieldType::Numeric, 12, 3}});
    const int r = t.appendBlank();
    const QString huge = QString(100000, QLatin1Char('x'));
    const QString typed[] = {huge, huge + QChar(0), QString(100000, QChar(0x94A2))};
    for (const QString& v : typed) {
        QString e;
        EXPECT_FALSE(t.setText(r, 0, v, &e));
        EXPECT_LT(e.size(), 200) << e.left(200).toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("…"))) << e.toStdString();
    }
    QString e;
    EXPECT_FALSE(t.setFromText(r, 1, huge, &e));
    EXPECT_LT(e.size(), 200);
    EXPECT_EQ(quoted(u"短"), QStringLiteral("短"));
    EXPECT_EQ(quoted(QString(41, QLatin1Char('a'))), QString(40, QLatin1Char('a')) + QStringLiteral("…"));
}

} // namespace
