// SPDX-License-Identifier: GPL-3.0-or-later
// A table a screen only looks at: always a table with the catalogue's fields, and a word about
// one it cannot read only where the screen asked for it.

#include "store/catalogue.h"
#include "ui/messageboxes.h"
#include "ui/readtable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tess::ui {
namespace {

TEST(ReadTable, ATableThatCannotBeReadIsEmptyAndSaidAsAsked) {
    QTemporaryDir d;
    const AppDir dir(d.path());
    QDir().mkpath(dir.data());
    RecordingMessages said;
    setMessages(&said);
    const QString path = catalogue::pathOf(dir, u"kmdmku");
    const struct {
        const char* file; // nullptr: no file; else its bytes
        Unreadable when;
        bool said;
    } cases[] = {
        {nullptr, Unreadable::Say, true},
        {nullptr, Unreadable::SayUnlessMissing, false},
        {nullptr, Unreadable::Silent, false},
        {"not a table", Unreadable::Say, true},
        {"not a table", Unreadable::SayUnlessMissing, true},
        {"not a table", Unreadable::Silent, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "missing") + " / " + std::to_string(int(c.when)));
        said.entries.clear();
        QFile::remove(path);
        if (c.file) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.file);
        }
        const Table t = readTable(dir, u"kmdmku", c.when);
        EXPECT_EQ(t.rowCount(), 0);
        EXPECT_EQ(t.fields().size(), catalogue::find(u"kmdmku")->fields.size());
        EXPECT_EQ(said.entries.size(), c.said ? 1u : 0u);
        if (c.said && !said.entries.empty()) EXPECT_FALSE(said.entries[0].text.isEmpty());
    }

    // A readable table comes back whole, without a word.
    QFile::remove(path);
    QString error;
    ASSERT_TRUE(Table::create(path, catalogue::find(u"kmdmku")->fields, &error)) << error.toStdString();
    {
        auto t = Table::open(path, OpenMode::Exclusive, &error);
        ASSERT_TRUE(t);
        t->appendBlank();
        ASSERT_TRUE(t->save(&error)) << error.toStdString();
    }
    said.entries.clear();
    EXPECT_EQ(readTable(dir, u"kmdmku", Unreadable::Say).rowCount(), 1);
    EXPECT_TRUE(said.entries.empty());
    setMessages(nullptr);
}

} // namespace
} // namespace tess::ui
