// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A whole application folder made in one place: codes, a month's slips, balances and summaries
// written as the program stores them, and months posted by the program itself. The writers
// also take any AppDir, for a test that keeps its folder itself.
//
//     tess::test::Folder f;                                   // every catalogue table, empty
//     f.codes({{"0101001", "圆钢", "Φ12", "吨", "YG"}});
//     f.balance({2005, 2}, {{"0101001", "10", "100.00"}});
//     f.slips({2005, 3}, {{.code = "0101001", .team = "1", .dir = "收", .qty = "2", .amount = "20"}});
//     test::post(f.dir, {2005, 3});                           // the program's own post command
//
// Values are text as a clerk types them (numbers "12.5", dates yyyy-MM-dd); a value left empty
// stays blank in the file. No widgets and no subsystem: every test program can use it.

#include "store/appdir.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "store/period.h"
#include "store/table.h"
#include "support/appfolder.h"
#include "support/process.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tess::test {

// One line of a month's slip file (wzku's fields).
struct SlipLine {
    QString slip, date, code, price, team, dir, qty, amount;
    QString receiver, issuer, supplier, summary, jm;
};

// One row of a month's balance file (yeku): the month's closing figures, the year's receipts
// and issues so far and the year's opening figures.
struct BalanceRow {
    QString code, closeQty, closeAmt;
    QString cumInQty, cumInAmt, cumOutQty, cumOutAmt;
    QString openQty, openAmt;
};

// One row of a month's summary file (hzku).
struct SummaryRow {
    QString code, team, dir, qty, amount;
};

// Named fields of one row, for the tables that have no struct here: {{"材料编号", "0101001"}, …}.
using Fields = std::vector<std::pair<QString, QString>>;

namespace folderdetail {

inline void set(Table& t, int row, QStringView field, const QString& value) {
    if (value.isEmpty()) return;
    QString e;
    const int f = t.fieldIndex(field);
    ASSERT_GE(f, 0) << field.toString().toStdString();
    ASSERT_TRUE(t.setFromText(row, f, value, &e)) << e.toStdString();
}

inline void save(const Table& t, const QString& path) {
    QString e;
    ASSERT_TRUE(t.saveAs(path, &e)) << path.toStdString() << ": " << e.toStdString();
}

} // namespace folderdetail

// Writers for any folder (Folder's own use them on its folder).

// A month's slip file; `fileName` names it otherwise than the program would (case, a copy).
inline void writeSlips(const AppDir& app, const Period& p, const std::vector<SlipLine>& lines,
                       const QString& fileName = {}) {
    using folderdetail::set;
    Table t(catalogue::find(u"wzku")->fields);
    for (const SlipLine& l : lines) {
        const int r = t.appendBlank();
        set(t, r, u"料单编号", l.slip);
        set(t, r, u"日期", l.date);
        set(t, r, u"材料编号", l.code);
        set(t, r, u"单价", l.price);
        set(t, r, u"队伍编号", l.team);
        set(t, r, u"收支", l.dir);
        set(t, r, u"数量", l.qty);
        set(t, r, u"金额", l.amount);
        set(t, r, u"收料人", l.receiver);
        set(t, r, u"发料人", l.issuer);
        set(t, r, u"HYSBH", l.supplier);
        set(t, r, u"摘要", l.summary);
        set(t, r, u"JM", l.jm);
    }
    folderdetail::save(t, QDir(app.data()).filePath(fileName.isEmpty() ? p.slipFile() : fileName));
}

// A month's balance file (the closing balance that the next month posts from).
inline void writeBalance(const AppDir& app, const Period& p, const std::vector<BalanceRow>& rows,
                         const QString& fileName = {}) {
    using folderdetail::set;
    Table t(catalogue::find(u"yeku")->fields);
    for (const BalanceRow& b : rows) {
        const int r = t.appendBlank();
        set(t, r, u"材料编号", b.code);
        set(t, r, u"BYJZSL", b.closeQty);
        set(t, r, u"BYJZJE", b.closeAmt);
        set(t, r, u"BNSRSL", b.cumInQty);
        set(t, r, u"BNSRJE", b.cumInAmt);
        set(t, r, u"BNCKSL", b.cumOutQty);
        set(t, r, u"BNCKJE", b.cumOutAmt);
        set(t, r, u"NCYESL", b.openQty);
        set(t, r, u"NCYEJE", b.openAmt);
    }
    folderdetail::save(t, QDir(app.data()).filePath(fileName.isEmpty() ? p.balanceFile() : fileName));
}

// A month's summary file.
inline void writeSummary(const AppDir& app, const Period& p, const std::vector<SummaryRow>& rows,
                         const QString& fileName = {}) {
    using folderdetail::set;
    Table t(catalogue::find(u"hzku")->fields);
    for (const SummaryRow& s : rows) {
        const int r = t.appendBlank();
        set(t, r, u"材料编号", s.code);
        set(t, r, u"队伍编号", s.team);
        set(t, r, u"收支", s.dir);
        set(t, r, u"本月数量", s.qty);
        set(t, r, u"本月金额", s.amount);
    }
    folderdetail::save(t, QDir(app.data()).filePath(fileName.isEmpty() ? p.summaryFile() : fileName));
}

namespace folderdetail {

inline void saveRows(QStringView table, const QString& path, const std::vector<Fields>& rows) {
    Table t(catalogue::find(table)->fields);
    for (const Fields& row : rows) {
        const int r = t.appendBlank();
        for (const auto& [field, value] : row) set(t, r, field, value);
    }
    save(t, path);
}

} // namespace folderdetail

// Any file of a catalogue table's fields in the data folder, rows by field name.
inline void writeFile(const AppDir& app, QStringView table, const QString& fileName, const std::vector<Fields>& rows) {
    folderdetail::saveRows(table, QDir(app.data()).filePath(fileName), rows);
}

// A catalogue table (kmdmku, sgdwku, …) holding just these rows, by field name.
inline void writeTable(const AppDir& app, QStringView table, const std::vector<Fields>& rows) {
    folderdetail::saveRows(table, catalogue::pathOf(app, table), rows);
}

#ifdef TESS_BINARY
// Runs the program on `app` (`tessaline --app-dir APP args…`); a fatal test failure, with what
// it said, when it does not end well.
inline void runCommand(const AppDir& app, const QStringList& args) {
    const Outcome o = tessaline(QStringList{QStringLiteral("--app-dir"), app.root()} + args);
    ASSERT_EQ(o.code, 0) << args.join(' ').toStdString() << ": " << o.out.toStdString() << o.err.toStdString();
}
inline void post(const AppDir& app, const Period& p) {
    runCommand(app, {QStringLiteral("post"), p.yearText(), p.monthText()});
}
#endif

class Folder {
public:
    // A new folder in a temporary directory of its own.
    Folder() : dir(makeAppFolder(tmp.path())) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Rows into a catalogue table, each row's values in field order.
    Folder& fill(QStringView table, const std::vector<QStringList>& rows) {
        fillTable(dir, table, rows);
        return *this;
    }
    // Material codes (kmdmku): code, name, specification, unit, short code.
    Folder& codes(const std::vector<QStringList>& rows) { return fill(u"kmdmku", rows); }

    Folder& slips(const Period& p, const std::vector<SlipLine>& lines, const QString& fileName = {}) {
        writeSlips(dir, p, lines, fileName);
        return *this;
    }
    Folder& balance(const Period& p, const std::vector<BalanceRow>& rows, const QString& fileName = {}) {
        writeBalance(dir, p, rows, fileName);
        return *this;
    }

    // A data file's bytes, found whatever the case of its name; empty when there is none.
    QByteArray bytes(const QString& fileName) const {
        QFile f(findFile(dir.data(), fileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    AppDir dir;
};

} // namespace tess::test
