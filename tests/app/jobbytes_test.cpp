// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes the month jobs write, from one fixed folder: posting a month for the first time,
// posting it again, and the month's trial balance. However the work is done, these files must
// come out the same to the byte (the header's date of the last write aside), so the digests
// below are those of the files as the program has always written them.

#include "store/catalogue.h"
#include "store/files.h"
#include "support/folder.h"
#include "support/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

using namespace tess;

namespace {

// A fixed stream of numbers, the same on every machine.
class Numbers {
public:
    int next(int n) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((state_ >> 33) % std::uint64_t(n));
    }

private:
    std::uint64_t state_ = 20050301;
};

QString figure(int units, int decimals) {
    QString s = QString::number(std::abs(units)).rightJustified(decimals + 1, '0');
    s.insert(s.size() - decimals, '.');
    return (units < 0 ? QStringLiteral("-") : QString()) + s;
}

// The folder: codes (a few missing), February's balances, a year detail file with January and
// February, lines without a month and lines marked deleted, and March's slips with new codes,
// codes stored with a leading blank, a direction that is neither, and pairs that balance.
void makeFolder(const AppDir& app) {
    Numbers n;
    const auto code = [](int i) { return QStringLiteral("03%1").arg(i, 4, 10, QLatin1Char('0')); };
    std::vector<test::Fields> codes;
    for (int i = 0; i < 420; ++i)
        if (i % 7 != 3)
            codes.push_back({{"材料编号", code(i)},
                             {"材料名称", QStringLiteral("料%1").arg(i)},
                             {"JM", QStringLiteral("L%1").arg(i)}});
    test::writeTable(app, u"kmdmku", codes);

    std::vector<test::BalanceRow> balance;
    for (int i = 0; i < 300; ++i)
        balance.push_back({code(i * 37 % 300), figure(n.next(900000) - 1000, 3), figure(n.next(9000000), 2),
                           figure(n.next(90000), 3), figure(n.next(900000), 2), figure(n.next(90000), 3),
                           figure(n.next(900000), 2), figure(n.next(9000), 3), figure(n.next(90000), 2)});
    test::writeBalance(app, {2005, 2}, balance);

    const QString dirs[] = {QStringLiteral("收"), QStringLiteral("支"), QStringLiteral("退")};
    const auto line = [&](int i, bool month) {
        test::Fields f{{"日期", QStringLiteral("2005-0%1-%2").arg(1 + n.next(3)).arg(10 + n.next(18))},
                       {"料单编号", QString::number(1000 + i / 4)},
                       {"摘要", QStringLiteral("第%1行").arg(i)},
                       {"材料编号", (n.next(40) == 0 ? QStringLiteral(" ") : QString()) + code(n.next(440))},
                       {"队伍编号", QString::number(1 + n.next(30))},
                       {"收支", dirs[n.next(50) == 0 ? 2 : n.next(2)]},
                       {"单价", figure(n.next(500000), 4)},
                       {"数量", figure(n.next(20000) - 200, 3)},
                       {"金额", figure(n.next(2000000) - 2000, 2)},
                       {"收料人", QStringLiteral("甲")},
                       {"HYSBH", QString::number(n.next(99))}};
        if (month) f.push_back({"月份", QString::number(n.next(9) == 0 ? 0 : 1 + n.next(2))});
        return f;
    };
    std::vector<test::Fields> year;
    for (int i = 0; i < 40000; ++i) year.push_back(line(i, true));
    test::writeFile(app, u"wzmxzku", QStringLiteral("2005mxku.dbf"), year);
    {
        QString e;
        auto t = Table::open(QDir(app.data()).filePath("2005mxku.dbf"), OpenMode::Exclusive, &e);
        ASSERT_TRUE(t) << e.toStdString();
        for (int r = 5; r < t->rowCount(); r += 997) t->setDeleted(r, true);
        ASSERT_TRUE(t->save(&e)) << e.toStdString();
    }

    std::vector<test::Fields> slips;
    for (int i = 0; i < 6000; ++i) {
        slips.push_back(line(i, false));
        if (i % 3 == 0) { // its issue, at the same price and quantity
            test::Fields issue = slips.back();
            for (auto& [field, value] : issue)
                if (field == "收支") value = QStringLiteral("支");
            slips.push_back(issue);
        }
    }
    test::writeFile(app, u"wzku", QStringLiteral("2005wz3.dbf"), slips);
}

std::string digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16).toStdString();
}

// A table file's digest, without the date of the last write in its header.
std::string fileDigest(const AppDir& app, const QString& name) {
    QFile f(findFile(app.data(), name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QByteArray bytes = f.readAll();
    if (bytes.size() >= 4) bytes.replace(1, 3, QByteArray(3, '\0'));
    return digest(bytes);
}

} // namespace

TEST(JobBytes, FirstPostRepostAndTrialBalanceWriteWhatTheyAlwaysHave) {
    QTemporaryDir tmp;
    const AppDir app = test::makeAppFolder(tmp.path());
    makeFolder(app);
    const auto run = [&](const QStringList& args) {
        const test::Outcome o = test::tessaline(QStringList{"--app-dir", app.root()} + args);
        EXPECT_EQ(o.code, 0) << args.join(' ').toStdString() << ": " << o.err.toStdString();
        return o;
    };

    const test::Outcome first = run({"post", "2005", "3"});
    EXPECT_TRUE((first.out + first.err).contains(QStringLiteral("不存在请用科目维护输入"))) << "codes not in kmdmku";
    EXPECT_EQ(digest(first.out.toUtf8() + first.err.toUtf8()), "d89b07db5adfaeb1") << "what the first post said";
    EXPECT_EQ(fileDigest(app, "2005ye3.dbf"), "ad1b035b2feeaf0d") << "balances of the first post";
    EXPECT_EQ(fileDigest(app, "2005mxku.dbf"), "6a4b4fbdadef4358") << "year detail of the first post";

    run({"post", "2005", "3"});
    EXPECT_EQ(fileDigest(app, "2005ye3.dbf"), "ad1b035b2feeaf0d") << "balances posted again";
    EXPECT_EQ(fileDigest(app, "2005mxku.dbf"), "41dd49f40f39917d") << "year detail posted again";

    const test::Outcome trial = run({"trial-balance", "2005", "3"});
    EXPECT_GT(trial.out.count('\n'), 100);
    EXPECT_EQ(digest(trial.out.toUtf8()), "fa5f3895cf95ea38") << "the month's trial balance";
}
