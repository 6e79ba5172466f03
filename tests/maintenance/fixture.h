// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An application folder made in the test, with helpers to lay files into it.

#include "store/catalogue.h"
#include "store/files.h"
#include "store/messages.h"
#include "store/snapshots.h"
#include "store/table.h"
#include "support/appfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace maintest {

using namespace tess;

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override { app = test::makeAppFolder(tmp.filePath(QStringLiteral("app"))); }

    QString data(const QString& name) const { return QDir(app.data()).filePath(name); }
    // A file of the data folder whose content names it, so a copy can be told from another.
    void lay(const QStringList& names) {
        for (const QString& n : names) writeBytes(data(n), n.toUtf8());
    }
    QStringList dataFiles() const { return QDir(app.data()).entryList(QDir::Files, QDir::Name); }

    // Rows into a catalogue table: each row's values in field order, as text.
    void fill(const QString& table, const std::vector<QStringList>& rows) { test::fillTable(app, table, rows); }
    // Each live row's fields, trimmed and joined by "|".
    std::vector<QString> rowsOf(const QString& table) const {
        QString e;
        auto t = Table::open(catalogue::pathOf(app, table), OpenMode::ReadOnly, &e);
        std::vector<QString> out;
        if (!t) return out;
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->isDeleted(r)) continue;
            QStringList f;
            for (int c = 0; c < t->fieldCount(); ++c) f << t->display(r, c).trimmed();
            out.push_back(f.join(QLatin1Char('|')));
        }
        return out;
    }
    // Makes every later snapshot fail: the snapshot folder's place is taken by a file.
    void blockSnapshots() {
        QDir(snapshots::folder(app)).removeRecursively();
        writeBytes(snapshots::folder(app), "not a folder");
    }

    QTemporaryDir tmp;
    AppDir app;
    RecordingMessages messages;
};

} // namespace maintest
