// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Application folders made in a test: every catalogue table created, rows laid into them, and
// tables read back as stored. No widgets: logic and screen tests both use it.

#include "store/appdir.h"
#include "store/catalogue.h"
#include "store/table.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace tess::test {

// A folder at `root` with every catalogue table made (a test failure when it cannot be).
inline AppDir makeAppFolder(const QString& root) {
    AppDir dir(root);
    QString e;
    EXPECT_TRUE(catalogue::init(dir, nullptr, &e)) << e.toStdString();
    return dir;
}

// Rows into a catalogue table: each row's values in field order, as text.
inline void fillTable(const AppDir& app, QStringView table, const std::vector<QStringList>& rows) {
    QString e;
    auto t = Table::open(catalogue::pathOf(app, table), OpenMode::Exclusive, &e);
    ASSERT_TRUE(t) << e.toStdString();
    for (const QStringList& row : rows) {
        const int r = t->appendBlank();
        for (int c = 0; c < row.size(); ++c) ASSERT_TRUE(t->setFromText(r, c, row[c], &e)) << e.toStdString();
    }
    ASSERT_TRUE(t->save(&e)) << e.toStdString();
}

// A catalogue table as stored, read only; an empty table (and a test failure) when it cannot
// be opened.
inline Table storedTable(const AppDir& app, QStringView table) {
    QString e;
    auto t = Table::open(catalogue::pathOf(app, table), OpenMode::ReadOnly, &e);
    EXPECT_TRUE(t) << e.toStdString();
    return t ? std::move(*t) : Table();
}

// An empty table of a catalogue table's fields, with no file.
inline Table blankTable(QStringView table) { return Table(catalogue::find(table)->fields); }

} // namespace tess::test
