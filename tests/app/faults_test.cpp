// SPDX-License-Identifier: GPL-3.0-or-later
// Writers of several files killed, or stopped by a full disk, at their k-th file-changing call
// (the fault shim, tests/support/faultshim.c): after the next run the folder is as it was
// before or as the writer leaves it, never a mix. scripts/fault-sweep does this for every k.

#include "support/process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Outcome {
    int code = -1;
    QString out;
};

class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = new QTemporaryDir;
        const QString b = base_->filePath("base");
        ASSERT_EQ(runTess({"--app-dir", b, "demo"}).code, 0);
        for (const char* m : {"1", "2"}) ASSERT_EQ(runTess({"--app-dir", b, "post", "2025", m}).code, 0);
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }

    static Outcome runTess(const QStringList& args, const QMap<QString, QString>& env = {}) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("TESSALINE_HOME");
        for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(TESS_BINARY), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
    }
    Outcome inApp(QStringList args, const QMap<QString, QString>& env = {}) {
        return runTess(QStringList{"--app-dir", app()} + args, env);
    }
    Outcome shimmed(const QStringList& args, QMap<QString, QString> env) {
        env.insert("LD_PRELOAD", QStringLiteral(TESS_FAULT_SHIM));
        env.insert("TESS_FAULT_UNDER", work_.path());
        return inApp(args, env);
    }

    QString app() const { return work_.filePath("app"); }
    QString target() const { return work_.filePath("out"); }

    // The folder as it was laid out by `prepare` from the demo folder (or from nothing).
    void reset(bool fromDemo, const std::function<void()>& prepare) {
        QDir(app()).removeRecursively();
        QDir(target()).removeRecursively();
        QDir().mkpath(target());
        if (fromDemo) ASSERT_EQ(QProcess::execute("cp", {"-a", base_->filePath("base"), app()}), 0);
        if (prepare) prepare();
    }

    // Every table and backed-up file with its digest; snapshots, the manual, the lock and the
    // program's temporary files are not the state.
    QMap<QString, QByteArray> state() const {
        QMap<QString, QByteArray> s;
        for (const QString& root : {app(), target()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString rel = QDir(work_.path()).relativeFilePath(path);
                const QString name = it.fileName();
                if (name.startsWith('.') || name == "tessaline.lock" || name == "tessaline.journal" ||
                    rel.contains("/snapshots/") || rel.contains("/help/"))
                    continue;
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                s.insert(rel, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
            }
        }
        return s;
    }

    // The writer's file-changing calls when nothing fails, and the state it leaves.
    int dryRun(const QStringList& args, QMap<QString, QByteArray>* after) {
        const QString count = work_.filePath("count");
        QFile::remove(count);
        const Outcome r = shimmed(args, {{"TESS_FAULT_AT", "0"}, {"TESS_FAULT_COUNT", count}});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        *after = state();
        QFile f(count);
        f.open(QIODevice::ReadOnly);
        return f.readAll().trimmed().toInt();
    }

    // Kills (or fills the disk under) the writer at calls spread over the whole run and at its
    // last calls, runs `check`, and compares.
    void sweep(const char* what, bool fromDemo, const std::function<void()>& prepare,
               const std::function<QStringList()>& argsOf, const QString& mode = "kill") {
        reset(fromDemo, prepare);
        QStringList args = argsOf();
        const auto before = state();
        QMap<QString, QByteArray> after;
        const int calls = dryRun(args, &after);
        ASSERT_GT(calls, 0) << what;
        ASSERT_NE(before, after) << what;
        QList<int> ks;
        for (int k = 1; k <= calls; k += std::max(1, calls / 8)) ks << k;
        for (int k = std::max(1, calls - 4); k <= calls; ++k) ks << k;
        for (const int k : ks) {
            reset(fromDemo, prepare);
            args = argsOf();
            shimmed(args, {{"TESS_FAULT_AT", QString::number(k)}, {"TESS_FAULT_MODE", mode}});
            const Outcome check = QDir(app()).exists() ? inApp({"check"}) : Outcome{0, {}};
            auto now = state();
            if (now != before && now != after && QFile::exists(QDir(target()).filePath(".tessaline-backup"))) {
                // A backup cut short in its renames says so in its target, and the next one finishes.
                inApp(args);
                now = state();
            }
            EXPECT_TRUE(now == before || now == after)
                << what << " " << mode.toStdString() << " at call " << k << " of " << calls
                << ": neither before nor after; check: " << check.out.toStdString();
        }
    }

    static QTemporaryDir* base_;
    QTemporaryDir work_;
};

QTemporaryDir* Faults::base_ = nullptr;

TEST_F(Faults, AYearDeletionIsWholeOrNotAtAll) {
    sweep("delete-year", true, nullptr, [] { return QStringList{"delete-year", "2025", "--yes"}; });
}

TEST_F(Faults, ARestoreIsWholeOrNotAtAll) {
    QString id;
    sweep(
        "restore", true,
        [&] {
            ASSERT_EQ(inApp({"delete-year", "2025", "--yes"}).code, 0);
            id = inApp({"snapshots"}).out.section('\t', 0, 0);
        },
        [&] {
            return QStringList{"restore", id, "--yes"};
        });
}

TEST_F(Faults, TheArrearsTablesAreWrittenTogether) {
    sweep("arrears", true, nullptr, [] { return QStringList{"arrears", "2025", "3"}; });
}

TEST_F(Faults, ANewFolderIsWholeOrEmpty) {
    sweep("init", false, nullptr, [] { return QStringList{"init"}; });
    sweep("demo", false, nullptr, [] { return QStringList{"demo"}; });
}

// Slips from a workbook added to a month that has slips, with a new code: the month's file and
// the code table change together or not at all, killed or on a full disk.
TEST_F(Faults, AnImportChangesTheMonthAndTheCodesTogether) {
    const QString sheet = work_.filePath("slips.csv");
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "日期,料单编号,材料编号,名称,规格,单位,队伍,收支,单价,数量\n"
        "2025-03-02,X001,0101001,,,,1,收,10,3\n"
        "2025-03-02,X001,0999001,砂子,中砂,方,1,收,80,10\n");
    f.close();
    const auto args = [&] { return QStringList{"import-slips", sheet, "2025", "3", "--add-codes", "--append"}; };
    sweep("import-slips", true, nullptr, args);
    sweep("import-slips", true, nullptr, args, "enospc");
}

// A second backup of the month after the month changed: killed, the target holds the first
// backup or the second; on a disk that fills, the first backup stands untouched.
TEST_F(Faults, ABackupNeverLeavesTheEarlierOneHalfOverwritten) {
    const auto prepare = [&] {
        ASSERT_EQ(inApp({"backup", "2025", "3", target()}).code, 0);
        ASSERT_EQ(inApp({"post", "2025", "3"}).code, 0);
    };
    const auto args = [&] { return QStringList{"backup", "2025", "3", target()}; };
    sweep("backup", true, prepare, args);
    sweep("backup", true, prepare, args, "enospc");
}

} // namespace
