// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The unfinished work of an entry screen over a working table (wzku, yeku, hzku): every change
// reaches the disk as it is made, so a crash or a power cut loses nothing the clerk typed, and
// the next time the screen opens that period it can take the lines back.
//
//     WorkLog log(dir, "wzku");
//     if (log.unfinished(p) && askedYes) log.recover(p, wzku, &e);  // the lines a crash left
//     log.begin({"slips.entry", p}, wzku, &e);   // recording from the lines as they are now
//     ... edits ...
//     log.flush(wzku, &e);   // after each edit: the rows changed since, appended and synced
//     log.end(&e);           // 结束 or a normal close: nothing is left to take back
//
// The files live in the folder `worklog` of the application folder, away from the working
// tables (other screens empty those, and the team summary copies hzku.* into the data folder):
//   <table>-<year>-<month>.session   what the work is (screen, period), which files hold it and
//                                    what the file the work goes to was when it began (size and
//                                    checksum); written last and atomically, so it names only
//                                    whole files
//   <table>-<n>.dbf                  the lines as they stood when the work began
//   <table>-<n>.log                  each change since: batches of whole records, one batch
//                                    per flush, each with its length and a checksum, synced
// A batch torn by the crash fails its checksum and is dropped with whatever follows it: at
// most the one change being written is lost. When the log has grown past the table it is
// folded into a new base (a new n), and a change that removes rows does the same.

#include "store/appdir.h"
#include "store/period.h"

#include <QString>

#include <optional>
#include <vector>

namespace tess {

class Table;

class WorkLog {
public:
    struct Owner {
        QString screen; // the menu bar id of the screen, e.g. "slips.entry"
        Period period;
    };

    WorkLog(const AppDir& dir, QString table);
    // Leaves the work on disk: only end() says it is finished.
    ~WorkLog();
    WorkLog(const WorkLog&) = delete;
    WorkLog& operator=(const WorkLog&) = delete;

    // The folder of the files.
    static QString folder(const AppDir& dir);

    // Work on period p of this table that was left unfinished; nullopt when there is none.
    std::optional<Owner> unfinished(const Period& p) const;
    // Every piece of work left unfinished in the folder, of any table and period, in the order
    // of their files' names.
    static std::vector<Owner> unfinishedAll(const AppDir& dir);
    // That work's lines, with their delete marks, into `into` (emptied first; the same
    // fields as when the work began). False with a message when its files are not whole.
    bool recover(const Period& p, Table& into, QString* error) const;

    // Whether the file the unfinished work on p goes to (`target`, which need not exist) is no
    // longer what it was when that work began: changed, made or removed since. False when it
    // is the same, or when the work did not note it.
    bool targetChanged(const Period& p, const QString& target) const;

    // Starts recording the work of `owner` on `t` from the rows it holds now; any unfinished
    // work on the same period is replaced. `target` is the file the work will be written to:
    // what it is now is noted, for targetChanged().
    bool begin(const Owner& owner, Table& t, QString* error, const QString& target = {});
    // The period the work will be written to changed (the screen lets it change).
    bool moveTo(const Period& p, QString* error);
    // Appends the rows of `t` changed since the last flush and syncs them; nothing to do when
    // none changed. False with a message; the changes stay due for the next flush.
    bool flush(Table& t, QString* error);
    // The work is finished: its files go.
    bool end(QString* error);
    bool active() const { return fd_ >= 0; }
    const std::optional<Owner>& owner() const { return owner_; }

    // The log's length now; for tests and benchmarks.
    qint64 logBytes() const { return logBytes_; }

private:
    QString sessionPath(const Period& p) const;
    QString basePath(qint64 n) const;
    QString logPath(qint64 n) const;
    bool rebase(Table& t, QString* error);
    bool writeSession(const Period& p, qint64 n, QString* error) const;
    void removeUnreferenced() const;

    AppDir dir_;
    QString table_;
    std::optional<Owner> owner_;
    // What the target was when the work began: "-1" when there was none, else its size and
    // checksum; empty when not noted.
    QString target_;
    qint64 n_ = 0;
    int fd_ = -1;
    qint64 baseBytes_ = 0, logBytes_ = 0;
    std::vector<int> due_; // changed rows a failed flush still owes
    bool reshapeDue_ = false;
};

} // namespace tess
