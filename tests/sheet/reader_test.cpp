// SPDX-License-Identifier: GPL-3.0-or-later
// Worksheets read in a child process: what the child read comes back whole, and a child
// that dies is a refused file, not a crashed program.

#include "platform/sheet/reader.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace tess::sheet;

TEST(IsolatedRead, RowsComeBackWholeAndAMessageComesBackAsSaid) {
    const Rows rows = {{QStringLiteral("0101001"), QStringLiteral("圆钢"), QString(), QStringLiteral("Φ6")},
                       {},
                       {QStringLiteral("2.5")}};
    QString error;
    const auto got = readIsolated([&](QString*) { return std::optional<Rows>(rows); }, QStringLiteral("a.xls"), &error);
    ASSERT_TRUE(got) << error.toStdString();
    EXPECT_EQ(*got, rows);

    const auto refused = readIsolated(
        [](QString* e) {
            *e = QStringLiteral("a.xls 不是可以读取的工作表文件（文件有密码保护）");
            return std::optional<Rows>();
        },
        QStringLiteral("a.xls"), &error);
    EXPECT_FALSE(refused);
    EXPECT_EQ(error, QStringLiteral("a.xls 不是可以读取的工作表文件（文件有密码保护）"));
}

TEST(IsolatedRead, AReaderThatDiesIsARefusedFile) {
    QString error;
    const auto got =
        readIsolated([](QString*) -> std::optional<Rows> { std::abort(); }, QStringLiteral("/x/坏.xls"), &error);
    EXPECT_FALSE(got);
    EXPECT_EQ(error, QStringLiteral("坏.xls 不是可以读取的工作表文件（文件已损坏，读取时出错）"));
}
