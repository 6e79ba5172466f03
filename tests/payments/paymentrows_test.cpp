// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of one payment row: method words, the typed amount, the supplier check, the period
// a row is filed under and the purge of rows without a payment.

#include "payments/paymentrows.h"

#include "fixture.h"

using namespace tess;
using namespace paytest;

namespace {

// A leading digit decides by itself: "12" gives the word for 1 and "7x" the word for 7, and blanks
// around it are ignored, as in " 8 ". Without a digit the text has to be a whole method word, so
// "现" and "现金 支票" are refused, as are 0, 9 and an empty cell.
TEST(PaymentMethod, DigitOrWordBecomesTheWord) {
    const struct {
        const char* typed;
        const char* method; // nullptr: refused
    } cases[] = {
        {"1", "现金"},         {"12", "现金"},         {"现金", "现金"},   {"现金支票", "现金支票"},
        {"5", "银行承兑汇票"}, {" 8 ", "其他"},        {"7x", "银行保理"}, {"商业承兑汇票", "商业承兑汇票"},
        {"9", nullptr},        {"0", nullptr},         {"现", nullptr},    {"", nullptr},
        {"转帐", nullptr},     {"现金 支票", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto got = payments::normaliseMethod(QString::fromUtf8(c.typed));
        if (c.method) {
            // Ends the test here on an empty result, so that the next line does not read through
            // it.
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, QString::fromUtf8(c.method));
        } else {
            EXPECT_FALSE(got) << got->toStdString();
        }
    }
    // Every word fits the method field.
    Table pays(catalogue::find(u"hysfkku")->fields);
    const int r = pays.appendBlank();
    for (const QString& w : payments::paymentMethods())
        EXPECT_TRUE(pays.setText(r, u"fkfs", w, nullptr)) << w.toStdString();
}

// Empty or blank text counts as 0.00, and leading zeros are not counted, so "0000000000012.5"
// gives 12.50. Ten digits before the point are the limit and two after it; one sign may lead, but
// not stand alone, double or trail.
TEST(PaymentAmount, TypedTextIsStoredExactlyOrRefusedWithAReason) {
    const struct {
        const char* typed;
        const char* stored; // nullptr: refused
    } cases[] = {
        {"123。45", "123.45"},
        {"123.45", "123.45"},
        {"", "0.00"},
        {"  ", "0.00"},
        {"9999999999.99", "9999999999.99"},
        {"0000000000012.5", "12.50"},
        {".5", "0.50"},
        {"12345678901", nullptr},
        {"1.234", nullptr},
        {"-5", "-5.00"},
        {"+5", "5.00"},
        {"-9999999999.99", "-9999999999.99"},
        {"-", nullptr},
        {"--5", nullptr},
        {"5-", nullptr},
        {"12a", nullptr},
        {"1.2.3", nullptr},
    };
    Table pays(catalogue::find(u"hysfkku")->fields);
    const int r = pays.appendBlank();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from 77, an amount none of them stores, so a refused text that still
        // wrote something shows in the last check.
        ASSERT_TRUE(payments::setAmount(pays, r, QStringLiteral("77"), nullptr));
        QString error;
        const bool ok = payments::setAmount(pays, r, QString::fromUtf8(c.typed), &error);
        if (c.stored) {
            EXPECT_TRUE(ok) << error.toStdString();
            // Compares the displayed text because 12.5 and 12.50 are equal as numbers; this way
            // the two decimals are checked too.
            EXPECT_EQ(pays.display(r, pays.fieldIndex(u"fkje")).trimmed(), QString::fromUtf8(c.stored));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(error.contains(QStringLiteral("付款金额"))) << error.toStdString();
            EXPECT_EQ(pays.number(r, u"fkje"), dec("77")) << "a refused amount left the row changed";
        }
    }
}

TEST(PaymentRow, SupplierPeriodAndShortCode) {
    PayFolder fx;
    const Table suppliers = fx.open(u"hysbmku");
    // Numbers are matched as text once the blanks are gone: " 012" finds row 2, but "12" is not
    // padded to "012" and gives -1.
    EXPECT_EQ(payments::findSupplier(suppliers, QStringLiteral(" 012")), 2);
    EXPECT_EQ(payments::findSupplier(suppliers, QStringLiteral("12")), -1);
    EXPECT_EQ(payments::findSupplier(suppliers, QString()), -1);
    EXPECT_EQ(payments::missingSupplierMessage(QStringLiteral(" 99 ")), "99编码不存在！");

    Table pays(catalogue::find(u"hysfkku")->fields);
    const int r = pays.appendBlank();
    const Period march = *Period::fromBoxes(QStringLiteral("2025"), QStringLiteral("03"));
    ASSERT_TRUE(payments::stampPeriod(pays, r, march, nullptr));
    EXPECT_EQ(pays.text(r, u"nf"), "2025");
    EXPECT_EQ(pays.text(r, u"yf"), "3");
    EXPECT_TRUE(payments::filedUnder(pays, r, march));
    // One period differs only in the year and the other only in the month, so comparing just one
    // of the two would fail here.
    EXPECT_FALSE(payments::filedUnder(pays, r, Period{2024, 3}));
    EXPECT_FALSE(payments::filedUnder(pays, r, Period{2025, 12}));

    pays.setText(r, u"hysbh", u"002", nullptr);
    ASSERT_TRUE(payments::copyShortCode(pays, r, suppliers, nullptr));
    EXPECT_EQ(pays.text(r, u"hysjm"), "HX");
    // The row still holds HX from 002, so the copy has to clear the field, and it reports success
    // although the supplier is not found.
    pays.setText(r, u"hysbh", u"099", nullptr);
    ASSERT_TRUE(payments::copyShortCode(pays, r, suppliers, nullptr));
    EXPECT_EQ(pays.text(r, u"hysjm"), "") << "an unknown supplier keeps no short code";
}

// Four of the six rows go: the two with amount 0, the added one with a blank amount, and 012,
// which has 30.00 but is marked. The period plays no part.
TEST(PaymentPurge, DropsRowsWithoutAmountInEveryPeriodAndMarkedRows) {
    PayFolder fx;
    fx.rows(u"hysfkku", {{"001", "100.00", "2025", "3"},
                         {"001", "0", "2025", "3"},
                         {"002", "50.00", "2024", "11"},
                         {"002", "0", "2024", "11"},
                         {"012", "30.00", "2025", "3"}});
    QString e;
    auto pays = Table::open(fx.path(u"hysfkku"), OpenMode::Exclusive, &e);
    ASSERT_TRUE(pays);
    pays->setBlank(pays->appendBlank(), pays->fieldIndex(u"fkje")); // an empty row added and left
    pays->setDeleted(4, true);
    EXPECT_EQ(payments::purgePayments(*pays, &e), 4) << e.toStdString();
    EXPECT_EQ(listed(*pays, {"hysbh", "fkje", "nf", "yf"}),
              QStringList({"hysbh=001 fkje=100.00 nf=2025 yf=3", "hysbh=002 fkje=50.00 nf=2024 yf=11"}));
}

} // namespace
