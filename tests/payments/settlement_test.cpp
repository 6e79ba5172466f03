// SPDX-License-Identifier: GPL-3.0-or-later
// The goods-payment settlement: a month's receipt lines that name a supplier become the
// month's rows of hfjs, and nothing else in hfjs changes.

#include "payments/settlement.h"

#include "fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace tess;
using namespace paytest;

namespace {

class Settlement : public ::testing::Test {
protected:
    void SetUp() override {
        // Another month's rows and an earlier run of March (to be replaced).
        fx.rows(u"hfjs", {{"001", "10.00", "2025", "2", "DF"},
                          {"002", "99.00", "2025", "3", "HX"},
                          {"001", "5.00", "2024", "3", "DF"}});
        fx.slips(
            QStringLiteral("2025WZ3.dbf"),
            {{"A1", "收", "001", "0101001", "4200.5", "2.5", "10501.25", "购入圆钢"},
             {"A1", "收", "", "0101001", "4200.5", "1", "4200.50"},                                  // no supplier
             {"A2", "支", "002", "1010001", "380", "3", "1140.00"},                                  // an issue
             {"A3", "收", "099", "1010001", "380", "10", "3800.00", "退货后补", "SN", "2025-03-20"}, // unknown supplier
             {"A4", "收", "012", "1010001", "0", "0", "-120.00", "调价", "SN"}}); // an adjustment line
    }

    bool settle(const char* year, const char* month) {
        return payments::settleMonth(fx.dir, Period::typed(QString::fromUtf8(year), QString::fromUtf8(month)),
                                     messages);
    }

    PayFolder fx;
    RecordingMessages messages;
};

TEST_F(Settlement, ReceiptLinesWithASupplierReplaceTheMonthsRows) {
    const QStringList march = {
        "rq=2025-03-05 hysbh=001 hysjm=DF zy=购入圆钢 ldbh=A1 clbh=0101001 cljm=YG dj=4200.5000 sl=2.500 je=10501.25 "
        "nf=2025 yf=3",
        "rq=2025-03-20 hysbh=099 hysjm= zy=退货后补 ldbh=A3 clbh=1010001 cljm=SN dj=380.0000 sl=10.000 je=3800.00 "
        "nf=2025 yf=3",
        "rq=2025-03-05 hysbh=012 hysjm=HD zy=调价 ldbh=A4 clbh=1010001 cljm=SN dj=0.0000 sl=0.000 je=-120.00 nf=2025 "
        "yf=3"};
    const QStringList others = {"rq= hysbh=001 hysjm=DF zy= ldbh= clbh= cljm= dj= sl= je=10.00 nf=2025 yf=2",
                                "rq= hysbh=001 hysjm=DF zy= ldbh= clbh= cljm= dj= sl= je=5.00 nf=2024 yf=3"};
    const auto fields = {"rq", "hysbh", "hysjm", "zy", "ldbh", "clbh", "cljm", "dj", "sl", "je", "nf", "yf"};
    // Typed as 03 and as 3, and settled twice: always the one set of rows.
    for (const char* month : {"03", "3"}) {
        SCOPED_TRACE(month);
        ASSERT_TRUE(settle("2025", month)) << messages.texts().join('|').toStdString();
        EXPECT_EQ(messages.texts().last(), " 统计处理完毕 ");
        EXPECT_EQ(listed(fx.open(u"hfjs"), fields), others + march);
    }
    EXPECT_EQ(messages.entries.back().kind, BoxKind::Notice);
}

TEST_F(Settlement, MissingSlipFileLeavesTheMonthWithoutRows) {
    ASSERT_TRUE(QFile::remove(QDir(fx.dir.data()).filePath(QStringLiteral("2025WZ3.dbf"))));
    EXPECT_FALSE(settle("2025", "03"));
    EXPECT_EQ(messages.texts(), QStringList{"2025年03月 物资库不存在！ "});
    EXPECT_EQ(listed(fx.open(u"hfjs"), {"hysbh", "nf", "yf"}),
              QStringList({"hysbh=001 nf=2025 yf=2", "hysbh=001 nf=2024 yf=3"}));

    // A month the box accepts but no file has: the same message, nothing else touched.
    messages.entries.clear();
    EXPECT_FALSE(settle("2025", "13"));
    EXPECT_EQ(messages.texts(), QStringList{"2025年13月 物资库不存在！ "});
    EXPECT_EQ(fx.open(u"hfjs").rowCount(), 2);
}

TEST_F(Settlement, MigratedSlipFileIsFoundWhateverItsCase) {
    ASSERT_TRUE(QFile::rename(QDir(fx.dir.data()).filePath(QStringLiteral("2025WZ3.dbf")),
                              QDir(fx.dir.data()).filePath(QStringLiteral("2025wz3.DBF"))));
    ASSERT_TRUE(settle("2025", "3")) << messages.texts().join('|').toStdString();
    EXPECT_EQ(fx.open(u"hfjs").rowCount(), 5);
}

TEST_F(Settlement, RunThatStopsLeavesHfjsAsItWas) {
    const QByteArray before = fx.bytes(u"hfjs");
    // A migrated slip file whose summary is wider than the settlement's: the third line does not fit.
    {
        auto fields = catalogue::find(u"wzku")->fields;
        for (FieldDef& f : fields)
            if (f.name == QStringLiteral("摘要")) f.width = 80;
        Table t(fields);
        QString e;
        for (const char* summary : {"购入", "购入", "一段写得很长很长很长很长很长很长很长很长很长的摘要"}) {
            const int r = t.appendBlank();
            t.setText(r, u"收支", u"收", &e);
            t.setText(r, u"HYSBH", u"001", &e);
            t.setText(r, u"料单编号", u"B7", &e);
            ASSERT_TRUE(t.setText(r, u"摘要", QString::fromUtf8(summary), &e)) << e.toStdString();
        }
        ASSERT_TRUE(t.saveAs(QDir(fx.dir.data()).filePath(QStringLiteral("2025WZ4.dbf")), &e));
    }
    EXPECT_FALSE(settle("2025", "4"));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("料单 B7"))) << messages.texts()[0].toStdString();
    EXPECT_EQ(fx.bytes(u"hfjs"), before);

    // A save that fails on a full disk (the file-size limit stands in for it, root or not).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{200, 200};
        setrlimit(RLIMIT_FSIZE, &lim);
        RecordingMessages m;
        const bool settled = payments::settleMonth(fx.dir, Period{2025, 3}, m);
        _exit(!settled && m.texts().size() == 1 && m.texts()[0].contains(QStringLiteral("hfjs")) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save should be reported, naming the table";
    EXPECT_EQ(fx.bytes(u"hfjs"), before);
}

} // namespace
