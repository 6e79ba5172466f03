// SPDX-License-Identifier: GPL-3.0-or-later
// The arrears analysis: goods supplied against money paid per supplier, up to and including
// a period.

#include "payments/arrears.h"

#include "fixture.h"

using namespace tess;
using namespace paytest;

namespace {

QStringList lines(const std::vector<payments::ArrearsLine>& ls) {
    QStringList out;
    for (const auto& l : ls)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(l.hysbh, l.hysjm, QString::fromStdString(l.supplied.toString(2)),
                        QString::fromStdString(l.paid.toString(2)), QString::fromStdString(l.owed().toString(2)));
    return out;
}

TEST(Arrears, PeriodNumbers) {
    const struct {
        const char* nf;
        const char* yf;
        int number;
    } cases[] = {
        {"2025", "3", 202503}, {"2025", "03", 202503}, {"2025", "12", 202512}, {" 2024", "11 ", 202411}, {"", "", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(payments::periodNumberOf(QString::fromUtf8(c.nf), QString::fromUtf8(c.yf)), c.number)
            << c.nf << "/" << c.yf;
}

class ArrearsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fx.rows(u"hfjs", {{"012", "300.10", "2025", "3", "HD"},
                          {"001", "600.00", "2024", "12", "DF"}, // an earlier year counts
                          {"001", "400.00", "2025", "3", "DF2"}, // the first row's short code is kept
                          {"001", "777.00", "2025", "4", "DF"},  // a later month does not
                          {"012", "0.20", "2025", "1", "HD"}});
        fx.rows(u"hysfkku", {{"001", "250.00", "2025", "1"},
                             {"002", "200.00", "2025", "2"}, // paid, nothing supplied
                             {"001", "350.00", "2025", "3"},
                             {"012", "300.30", "2025", "2"}, // fully paid, to the cent
                             {"001", "999.00", "2026", "1"}, // a later year does not count
                             {"", "15.00", "2025", "3"}});   // no supplier number
    }
    PayFolder fx;
    RecordingMessages messages;
};

TEST_F(ArrearsFolder, SuppliedAgainstPaidUpToThePeriod) {
    std::vector<payments::ArrearsLine> got;
    ASSERT_TRUE(payments::analyseArrears(fx.dir, Period::typed("2025", "03"), messages, &got))
        << messages.texts().join('|').toStdString();
    EXPECT_EQ(lines(got), QStringList({"001 DF 1000.00 600.00 400.00", "012 HD 300.30 300.30 0.00",
                                       "  0.00 15.00 -15.00", "002  0.00 200.00 -200.00"}));
    // What the screen shows and exports: hkhz in the same order, the paid totals in hkfkhz.
    EXPECT_EQ(listed(fx.open(u"hkhz"), {"hysbh", "je", "fkje", "hysjm"}),
              QStringList({"hysbh=001 je=1000.00 fkje=600.00 hysjm=DF", "hysbh=012 je=300.30 fkje=300.30 hysjm=HD",
                           "hysbh= je=0.00 fkje=15.00 hysjm=", "hysbh=002 je=0.00 fkje=200.00 hysjm="}));
    EXPECT_EQ(
        listed(fx.open(u"hkfkhz"), {"hysbh", "fkje"}),
        QStringList({"hysbh= fkje=15.00", "hysbh=001 fkje=600.00", "hysbh=002 fkje=200.00", "hysbh=012 fkje=300.30"}));
    EXPECT_TRUE(messages.entries.empty());
}

TEST_F(ArrearsFolder, AnEarlierRunAfterALaterOneCarriesNothingOver) {
    ASSERT_TRUE(payments::analyseArrears(fx.dir, Period::typed("2026", "1"), messages));
    std::vector<payments::ArrearsLine> got;
    ASSERT_TRUE(payments::analyseArrears(fx.dir, Period::typed("2025", "1"), messages, &got));
    EXPECT_EQ(lines(got), QStringList({"001 DF 600.00 250.00 350.00", "012 HD 0.20 0.00 0.20"}));
    EXPECT_EQ(fx.open(u"hkhz").rowCount(), 2);
    EXPECT_EQ(listed(fx.open(u"hkfkhz"), {"hysbh", "fkje"}), QStringList{"hysbh=001 fkje=250.00"});

    // Before any row: nothing at all.
    ASSERT_TRUE(payments::analyseArrears(fx.dir, Period::typed("2020", "5"), messages, &got));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(fx.open(u"hkhz").rowCount(), 0);
}

TEST(ArrearsTables, MarkedRowsDoNotCountAndSumsAreExact) {
    Table hfjs(catalogue::find(u"hfjs")->fields), pays(catalogue::find(u"hysfkku")->fields);
    // A thousand deliveries of 0.10 and payments of 0.30: no binary rounding may creep in.
    for (int i = 0; i < 1000; ++i) {
        int r = hfjs.appendBlank();
        hfjs.setText(r, u"hysbh", u"001", nullptr);
        hfjs.setNumber(r, u"je", dec("0.10"), nullptr);
        hfjs.setText(r, u"nf", u"2025", nullptr);
        hfjs.setText(r, u"yf", u"1", nullptr);
        if (i % 3 == 0) {
            r = pays.appendBlank();
            pays.setText(r, u"hysbh", u"001", nullptr);
            pays.setNumber(r, u"fkje", dec("0.30"), nullptr);
            pays.setText(r, u"nf", u"2025", nullptr);
            pays.setText(r, u"yf", u"1", nullptr);
        }
    }
    pays.setDeleted(0, true);
    const auto got = payments::arrearsLines(hfjs, pays, 202501);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].supplied, dec("100.00"));
    EXPECT_EQ(got[0].paid, dec("99.90")); // 334 payments, one marked
    EXPECT_EQ(got[0].owed(), dec("0.10"));

    // A total the summary's field cannot hold is refused, and the summaries stay as they were.
    Table hkhz(catalogue::find(u"hkhz")->fields), hkfkhz(catalogue::find(u"hkfkhz")->fields);
    hkhz.appendBlank();
    std::vector<payments::ArrearsLine> huge = {{"001", "", dec("9999999999999999.99"), dec("0"), false}};
    QString error;
    EXPECT_FALSE(payments::fillArrearsTables(huge, hkhz, hkfkhz, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(hkhz.rowCount(), 1);
}

} // namespace
