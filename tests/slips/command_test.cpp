// SPDX-License-Identifier: GPL-3.0-or-later
// `tessaline slips YEAR MONTH`, run as the real binary over a small folder.

#include "fixture.h"
#include "support/printers.h"

#include "support/process.h"

#include <QDir>
#include <QProcess>

using namespace slipstest;

namespace {

using tess::test::Outcome;

Outcome slipsCommand(const QString& appDir, const QStringList& args) {
    return tess::test::tessaline(QStringList{QStringLiteral("--app-dir"), appDir, QStringLiteral("slips")} + args);
}

TEST(SlipsCommand, PrintsTheMonthAndRefusesWhatIsNotAMonth) {
    SlipFolder fx;
    fx.march();
    const Outcome ok = slipsCommand(fx.dir.root(), {QStringLiteral("2005"), QStringLiteral("03")});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    const QStringList lines = ok.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "2005年3月料单");
    EXPECT_EQ(lines[1], "料单 A1\t日期 2005-03-07\t供应商 012 东方建材\t收料人 张三\t发料人 李四");
    EXPECT_EQ(lines.last(), "本月料单 2 张\t收入金额 170.00\t发出金额 20.00");

    const struct {
        QStringList args;
        int code;
    } bad[] = {{{QStringLiteral("2005"), QStringLiteral("4")}, 1}, // no such month file
               {{QStringLiteral("1999"), QStringLiteral("3")}, 2},
               {{QStringLiteral("2005"), QStringLiteral("13")}, 2},
               {{QStringLiteral("2005")}, 2}};
    for (const auto& b : bad) {
        const Outcome r = slipsCommand(fx.dir.root(), b.args);
        EXPECT_EQ(r.code, b.code) << b.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// A month file that lacks a field every slip line has is refused with the file and field named,
// by the listing and by the slip screens' loading alike; nothing is printed from it.
TEST(SlipsCommand, AMonthFileLackingAFieldIsRefusedByName) {
    for (const char* missing : {"队伍编号", "单价", "数量", "金额", "材料编号"}) {
        SlipFolder fx;
        std::vector<tess::FieldDef> fields;
        for (const tess::FieldDef& d : tess::catalogue::find(u"wzku")->fields)
            if (d.name != QString::fromUtf8(missing)) fields.push_back(d);
        Table t(fields);
        QString e;
        const int r = t.appendBlank();
        t.setText(r, tess::slips::f::slip, u"A1", &e);
        ASSERT_TRUE(t.saveAs(QDir(fx.dir.data()).filePath(QStringLiteral("2005WZ3.dbf")), &e));
        const Outcome o = slipsCommand(fx.dir.root(), {QStringLiteral("2005"), QStringLiteral("3")});
        EXPECT_EQ(o.code, 1) << missing;
        EXPECT_TRUE(o.out.isEmpty()) << missing << ": " << o.out.toStdString();
        const QString says = QStringLiteral("文件 2005WZ3.dbf 缺少字段“%1”").arg(QString::fromUtf8(missing));
        EXPECT_EQ(o.err.trimmed(), says) << o.err.toStdString();

        Table wzku(tess::catalogue::find(u"wzku")->fields);
        EXPECT_FALSE(tess::slips::loadMonth(fx.dir, {2005, 3}, wzku, &e)) << missing;
        EXPECT_EQ(e, says);
    }
}

// Output that cannot be written is a failure with a message, not a silent success.
TEST(SlipsCommand, AFullOutputIsAFailure) {
    SlipFolder fx;
    fx.march();
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(TESS_BINARY), {QStringLiteral("--app-dir"), fx.dir.root(), QStringLiteral("slips"),
                                          QStringLiteral("2005"), QStringLiteral("3")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).trimmed(), QStringLiteral("无法写出结果：磁盘空间不足"));
}

// A code table whose code is a date field is damaged: refused by name, not a crash.
TEST(SlipsCommand, RefusesACodeTableKeyedByADate) {
    SlipFolder fx;
    fx.march();
    QString e;
    const tess::Table codes({{"材料编号", tess::FieldType::Date, 8, 0}, {"材料名称", tess::FieldType::Char, 10, 0}});
    ASSERT_TRUE(codes.saveAs(tess::catalogue::pathOf(fx.dir, u"kmdmku"), &e)) << e.toStdString();
    const Outcome r = slipsCommand(fx.dir.root(), {QStringLiteral("2005"), QStringLiteral("3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("kmdmku") && r.err.contains("材料编号")) << r.err.toStdString();
}

} // namespace
