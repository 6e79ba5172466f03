// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A save of several files as one step: all of them are replaced, or none.
//
//     commit::MultiSave save(dir);
//     save.add(balance, balancePath);
//     save.add(ledger, ledgerPath);
//     if (!save.commit(&error)) ...   // every old file is still in place
//
// Each file is first written whole beside its target under a temporary name. Then a small
// journal in the data folder records which temporary file becomes which file, and only then
// are they renamed over their targets; the journal goes last. A run killed before the journal
// is written leaves only temporary files (the old files stand); one killed after it leaves a
// journal, and the next run on the folder finishes the renames from it (recover()) before it
// reads anything.

#include "store/appdir.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace tess {
class Table;
}

namespace tess::commit {

class MultiSave {
public:
    explicit MultiSave(const AppDir& dir) : dir_(dir) {}
    // A save never committed leaves no file behind.
    ~MultiSave();
    MultiSave(const MultiSave&) = delete;
    MultiSave& operator=(const MultiSave&) = delete;

    // The table, written to `path` (inside the application or data folder). The table
    // must live until commit().
    void add(const Table& table, const QString& path);
    // The same for a table that is final: its file is written from now on, in the background,
    // while the caller goes on with other work, and commit() puts it in place with the rest.
    // The table must not change any more.
    void addFinal(const Table& table, const QString& path);
    // The same for a table the save takes over: it is let go as soon as its file is written,
    // so many large tables can be saved as one step without all of them held at once.
    void addFinal(std::shared_ptr<const Table> table, const QString& path);
    // A file the caller writes itself, from now on, in the background: `write` fills the new
    // temporary file `staged` (beside `path`), flushes it, and gives fileDigest() of it in
    // `digest`; false with a message. commit() puts it in place with the rest. So a large file
    // made from others goes to the disk as it is made, never held whole.
    using Writer = std::function<bool(const QString& staged, QString* error, QByteArray* digest)>;
    void addWritten(const QString& path, Writer write);
    // The bytes of the file `from`, written to `to`.
    void addCopy(const QString& from, const QString& to);
    // Every companion file `baseName`.<ext> of `fromDir` (a table's index and memo files)
    // as `newBaseName`.<ext> in `toDir`, but `except`; an existing target of another letter
    // case is replaced, not doubled.
    void addCompanions(const QString& fromDir, const QString& baseName, const QString& toDir,
                       const QString& newBaseName, const QString& except);

    // The file `path` (inside the application or data folder) removed in the same step, after
    // the files written; one already gone is fine.
    void remove(const QString& path);

    // Writes everything; false with a message naming the file when any write failed, and then
    // no target has changed.
    bool commit(QString* error);

private:
    // A file written ahead of the commit: where, and whether whole.
    struct Staged {
        QString path;
        bool ok = false;
        QString error;
        QByteArray digest;
    };
    struct Item {
        const Table* table = nullptr;
        QString from; // when no table: a file copied
        QString target;
        bool remove = false;
        std::shared_ptr<std::future<Staged>> ahead; // addFinal()'s writing
    };
    AppDir dir_;
    std::vector<Item> items_;
};

// The journal of a commit under way.
QString journalPath(const AppDir& dir);
bool pending(const AppDir& dir);

// Finishes a commit that was interrupted after its journal was written; does nothing when
// there is none. `done` gets the files it put in place. False with a message when the journal
// cannot be carried out (a temporary file it names is gone or not whole); the journal then
// stays for a person to look at.
bool recover(const AppDir& dir, QStringList* done, QString* error);

// Faults of a pending journal, one line each, without changing anything (for `check`).
QStringList inspect(const AppDir& dir);

// What every run does first on a folder whose lock it holds: recover(), then the temporary
// files of killed runs removed from the application and data folders (not while a journal
// that could not be carried out still names some of them), and their half-written snapshots.
bool prepareFolder(const AppDir& dir, QStringList* notes, QString* error);
// Whether prepareFolder() has anything to do.
bool needsPreparing(const AppDir& dir);

} // namespace tess::commit
