// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of the two query screens open side by side over a large year: the detailed ledger
// query with its year loaded and the balance query with a month loaded, as a clerk has them.
//
//   bench_query_memory [--copy] APP_DIR [YEAR] [MONTH]
//
// APP_DIR: an application folder with a large year, e.g. a copy of the one bench/export.sh
// makes (the screens write their work tables into it). YEAR defaults to 2025, MONTH to 1.
// --copy reads every table into the program's memory, as tables were read before they were
// read in place; run both for the comparison. Prints, once both screens are loaded, the
// process's peak and present resident size and the present split into its own memory
// (RssAnon) and file pages (RssFile), in MiB, and the time the two loads took.

#include "queries/screens/queryscreens.h"
#include "shell/consolemessages.h"
#include "shell/session.h"
#include "store/mappedfile.h"
#include "ui/messageboxes.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace tess;

namespace {

// A field of /proc/self/status in MiB.
double statusMiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray want = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith(want)) continue;
        return line.mid(want.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    int a = 1;
    bool copy = false;
    if (a < argc && std::strcmp(argv[a], "--copy") == 0) {
        copy = true;
        ++a;
    }
    if (a >= argc) {
        std::fprintf(stderr, "usage: bench_query_memory [--copy] APP_DIR [YEAR] [MONTH]\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[a]);
    const QString year = a + 1 < argc ? QString::fromLocal8Bit(argv[a + 1]) : QStringLiteral("2025");
    const int month = a + 2 < argc ? std::atoi(argv[a + 2]) : 1;
    if (copy) MappedFile::setLeastSize(std::numeric_limits<std::uint64_t>::max());

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    static shell::ConsoleMessages console;
    ui::setMessages(&console);
    shell::Session& g = shell::session();
    g.appDir = AppDir(root);
    g.restoreVars();
    g.grant({});

    const auto started = std::chrono::steady_clock::now();
    auto* ledger = new queries::LedgerQueryScreen;
    ledger->open();
    ledger->loadYear(year);
    auto* balance = new queries::BalanceQueryScreen;
    balance->open();
    balance->loadMonth(Period{year.toInt(), month});
    settle();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    std::printf("%s ledger_lines=%d balance_lines=%d load_ms=%.0f VmHWM=%.1f VmRSS=%.1f RssAnon=%.1f RssFile=%.1f\n",
                copy ? "copy  " : "mapped", ledger->lines().rowCount(), balance->lines().rowCount(), ms,
                statusMiB("VmHWM"), statusMiB("VmRSS"), statusMiB("RssAnon"), statusMiB("RssFile"));
    ledger->closeScreen();
    balance->closeScreen();
    settle();
    return 0;
}
