// SPDX-License-Identifier: GPL-3.0-or-later
// The month's batch jobs run as the real binary on one fixed demo folder, each compared with
// the digest of what it wrote and printed when its result was last checked by hand: a faster
// way through the same job must leave every byte as it was.

#include "support/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tess {
namespace {

using test::tessaline;

// A table file's bytes with the date of its last change (header bytes 1 to 3) left out.
QByteArray tableBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("missing");
    QByteArray b = f.readAll();
    if (b.size() > 4) b[1] = b[2] = b[3] = 0;
    return b;
}

struct Job {
    const char* name;
    QStringList args;
    QStringList writes; // relative to the application folder
    const char* digest; // SHA-256 of the output, then each file written, in this order
};

TEST(BatchJobs, EveryJobWritesAndPrintsWhatItDidBefore) {
    QTemporaryDir tmp;
    const QString app = tmp.filePath(QStringLiteral("app"));
    const QStringList at{QStringLiteral("--app-dir"), app};
    // Large enough that the year's tables and the month files are read in place.
    ASSERT_EQ(tessaline(at + QStringList{"demo", "--scale", "40"}).code, 0);
    ASSERT_EQ(tessaline(at + QStringList{"post", "2025", "1", "--through", "2025", "12"}).code, 0);
    ASSERT_EQ(tessaline(at + QStringList{"summarise", "2025", "11"}).code, 0);

    // In this order: the second consumption report runs over the first one's wzbb, the arrears
    // read the settlement.
    const std::vector<Job> jobs = {
        {"summarise",
         {"summarise", "2025", "12"},
         {"data/2025hz12.dbf"},
         "72d7cdfe0a5c445156c180f4786502a7e4c57558ed3d29712bc0b2f9d541d869"},
        {"consumption",
         {"consumption", "2025", "12"},
         {"wzbb.dbf"},
         "66d12559bf2e5fb78b73e90d13264cbd8884d8f6904c9e16a951af4a9838060b"},
        {"consumption again",
         {"consumption", "2025", "11"},
         {"wzbb.dbf"},
         "3cab56f105d707e8744e0ad2977af4a4cd810a3fc53089661285a60770db8761"},
        // The demo's settlement is already in hfjs: a month settled again goes to its end.
        {"settle",
         {"settle", "2025", "06"},
         {"data/hfjs.dbf"},
         "5aca066a25227da0fcbd3be1a23d943083777912bcf1bfb4ef4bedf3c029e4b5"},
        {"settle again",
         {"settle", "2025", "12"},
         {"data/hfjs.dbf"},
         "4e2362e982053516cebce72ccaf8fd4ae8b3ffe586b0880a6eb7541f0daca7b8"},
        {"settle a month without slips",
         {"settle", "2026", "1"},
         {"data/hfjs.dbf"},
         "301246c0d14f89f9d5ba8d0651d60e0c9c487ecba274397ab18dc11e40f82818"},
        {"arrears",
         {"arrears", "2025", "12"},
         {"data/hkhz.dbf", "data/hkfkhz.dbf"},
         "04696259b1d0765b5ce5bed5082d1bc8f1922dc704d040c951beab8eb7147dd7"},
        {"arrears earlier",
         {"arrears", "2025", "6"},
         {"data/hkhz.dbf", "data/hkfkhz.dbf"},
         "cd364047fae52e4661b7554e017a668b6c4f0a80531b465a5c75415279b65b6f"},
        {"price-diff",
         {"price-diff", "2025", "12"},
         {"data/clyscj.dbf"},
         "5c539de4865e9575a4750d17d3d3599c856aefbf88e90c3019cce0c07e5a6daa"},
        {"plan-analysis",
         {"plan-analysis", "2025", "12"},
         {"data/cljhclku.dbf"},
         "717efcdae8777d582d076493bab6755ed45b05435d0971520cac9c9611e281df"},
        {"plan-analysis of a team",
         {"plan-analysis", "2025", "12", "--team", "3"},
         {"data/cljhclku.dbf"},
         "6adb31c0a7a2609e88221c1a493e17ad7f8d9d5c41ae3cea06ef91080100d897"},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        const test::Outcome o = tessaline(at + job.args);
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(QByteArray::number(o.code) + '\n' + o.out.toUtf8() + '\n');
        for (const QString& f : job.writes) h.addData(tableBytes(QDir(app).filePath(f)));
        EXPECT_EQ(h.result().toHex().toStdString(), job.digest) << o.out.left(2000).toStdString();
    }
}

} // namespace
} // namespace tess
