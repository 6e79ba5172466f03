// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/worklog.h"

#include "store/files.h"
#include "store/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

constexpr char kSessionMagic[] = "tessaline-worklog 1";
// Stored without its closing zero byte, hence the sizeof - 1 wherever it is used: 8 bytes, and
// with the record length a log head of 12.
constexpr char kLogMagic[] = "TESSWLOG";          // then the record length, 4 bytes
constexpr std::uint32_t kBatchMagic = 0x48435442; // "BTCH"
constexpr std::size_t kBatchHead = 16;            // magic, count, checksum
// A log this much longer than its base is folded into a new base.
constexpr qint64 kFoldSlack = qint64(4) << 20;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
// their values. The sums are stored in the logs: with either constant changed, recover() would
// drop every batch written before.
std::uint64_t checksum(const char* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

// Lowest byte first whatever the machine, so kBatchMagic reaches the file as the bytes 42 54 43
// 48, the letters BTCH. get32() and get64() read the same order back.
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be extended
    // with ones and spoil the bytes above it.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint64_t get64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Gives -1 for a path with no regular file, which rebase() takes as a free name; an empty file
// gives 0 and counts as taken.
qint64 sizeOf(const QString& path) {
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return qint64(st.st_size);
}

QString failure(const QString& what, int err) {
    return QStringLiteral("无法保存未结束的录入（%1）：%2").arg(what, systemErrorText(err));
}

struct Session {
    QString screen;
    Period period;
    qint64 n = 0;
    QString target;
};

// What a file is, in one line: "-1" when there is none, else its size and a checksum of its bytes.
QString fingerprint(const QString& path) {
    QFile f(path);
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("-1");
    QCryptographicHash h(QCryptographicHash::Blake2b_256);
    if (!h.addData(&f)) return QStringLiteral("unreadable");
    return QStringLiteral("%1 %2").arg(f.size()).arg(QString::fromLatin1(h.result().toHex()));
}

// Gives nullopt unless the first line is the magic, the files number parses, a screen is named and
// the month is 1 to 12. Callers treat that like no session at all. A missing target line is
// accepted and leaves the field empty.
std::optional<Session> readSession(const QString& path) {
    QByteArray bytes;
    if (!readWholeFile(path, &bytes, nullptr)) return std::nullopt; // none, or no plain file
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.front() != QLatin1String(kSessionMagic)) return std::nullopt;
    Session s;
    bool okN = false;
    for (const QString& l : lines) {
        // Split at the first equals sign, so a value may hold others. Lines without one, such as
        // the magic and the empty piece after the last newline, are passed over.
        const int eq = l.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = l.left(eq), value = l.mid(eq + 1);
        if (key == QLatin1String("screen"))
            s.screen = value;
        else if (key == QLatin1String("year"))
            s.period.year = value.toInt();
        else if (key == QLatin1String("month"))
            s.period.month = value.toInt();
        else if (key == QLatin1String("files"))
            s.n = value.toLongLong(&okN);
        else if (key == QLatin1String("target"))
            s.target = value;
    }
    if (!okN || s.screen.isEmpty() || s.period.month < 1 || s.period.month > 12) return std::nullopt;
    return s;
}

} // namespace

WorkLog::WorkLog(const AppDir& dir, QString table) : dir_(dir), table_(std::move(table)) {}

WorkLog::~WorkLog() {
    if (fd_ >= 0) ::close(fd_);
}

QString WorkLog::folder(const AppDir& dir) { return QDir(dir.root()).filePath(QStringLiteral("worklog")); }

// One session per table and period, so new work on a period replaces the old session by writing
// the same name. The month is not padded: wzku-2024-3.session. Base and log carry only the number
// n, which lets moveTo() change the period without touching them.
QString WorkLog::sessionPath(const Period& p) const {
    return QDir(folder(dir_)).filePath(QStringLiteral("%1-%2-%3.session").arg(table_).arg(p.year).arg(p.month));
}
QString WorkLog::basePath(qint64 n) const {
    return QDir(folder(dir_)).filePath(QStringLiteral("%1-%2.dbf").arg(table_).arg(n));
}
QString WorkLog::logPath(qint64 n) const {
    return QDir(folder(dir_)).filePath(QStringLiteral("%1-%2.log").arg(table_).arg(n));
}

std::optional<WorkLog::Owner> WorkLog::unfinished(const Period& p) const {
    const auto s = readSession(sessionPath(p));
    // The period inside the file must agree with the one in its name, or a session file copied to
    // another name would offer its lines for the wrong month.
    if (!s || !(s->period == p)) return std::nullopt;
    // Work being recorded now by this log is not left over.
    if (fd_ >= 0 && s->n == n_) return std::nullopt;
    return Owner{s->screen, s->period};
}

std::vector<WorkLog::Owner> WorkLog::unfinishedAll(const AppDir& dir) {
    std::vector<Owner> out;
    const QDir d(folder(dir));
    for (const QString& name : d.entryList({QStringLiteral("*.session")}, QDir::Files, QDir::Name))
        if (const auto s = readSession(d.filePath(name)); s && !s->screen.isEmpty())
            out.push_back({s->screen, s->period});
    return out;
}

bool WorkLog::targetChanged(const Period& p, const QString& target) const {
    const auto s = readSession(sessionPath(p));
    // A target that did not exist is noted as "-1", which is not empty, so a file made since then
    // counts as a change.
    return s && !s->target.isEmpty() && s->target != fingerprint(target);
}

// Rebuilds the table from the base and then replays the log over it, later batches overwriting
// earlier ones. The files on disk are only read, so the work stays unfinished until begin() or
// end() deals with it.
bool WorkLog::recover(const Period& p, Table& into, QString* error) const {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("上次未结束的录入无法恢复：") + why;
        return false;
    };
    const auto s = readSession(sessionPath(p));
    if (!s) return fail(QStringLiteral("记录文件不完整"));
    QString e;
    auto base = Table::open(basePath(s->n), OpenMode::ReadOnly, &e);
    if (!base) return fail(e);
    if (!into.sameStructure(*base)) return fail(QStringLiteral("工作表的结构已经改变"));
    QByteArray log;
    if (!readWholeFile(logPath(s->n), &log, &e)) return fail(e);
    const std::size_t rl = std::size_t(base->recordLength());
    const std::size_t head = sizeof(kLogMagic) - 1 + 4;
    if (std::size_t(log.size()) < head || std::memcmp(log.constData(), kLogMagic, sizeof(kLogMagic) - 1) != 0 ||
        get32(log.constData() + sizeof(kLogMagic) - 1) != rl)
        return fail(QStringLiteral("记录文件 %1 无法识别").arg(QFileInfo(logPath(s->n)).fileName()));
    // Emptied only after the base, the structure and the log head have passed, so a failure up to
    // here leaves the caller's rows as they were.
    if (!into.zap(&e)) return fail(e);
    into.appendBlank(base->rowCount());
    for (int r = 0; r < base->rowCount(); ++r) into.setRecord(r, base->record(r));
    // Batches in order; the first one not whole (the write the crash cut short) ends the log.
    const char* p0 = log.constData();
    std::size_t at = head;
    const std::size_t size = std::size_t(log.size());
    while (at + kBatchHead <= size) {
        const char* b = p0 + at;
        if (get32(b) != kBatchMagic) break;
        const std::size_t count = get32(b + 4);
        const std::uint64_t sum = get64(b + 8);
        const std::size_t payload = count * (4 + rl);
        // The count comes from the file and is not yet covered by a checked sum, so the size is
        // tested first: the division catches a product that wrapped round, and the last test a
        // batch that runs past the end of the log. Zero is ruled out before it is divided by.
        if (count == 0 || payload / count != 4 + rl || at + kBatchHead + payload > size) break;
        const char* q = b + kBatchHead;
        if (checksum(q, payload) != sum) break;
        for (std::size_t i = 0; i < count; ++i, q += 4 + rl) {
            const int row = int(get32(q));
            // A stored number above the range of int turns negative and is refused here. The upper
            // bound keeps a wrong number from making the table grow without limit.
            if (row < 0 || row > into.rowCount() + 1000000) return fail(QStringLiteral("记录文件中的行号无效"));
            // Rows added since the base are made on demand: with 3 rows and a record for row 5,
            // three blanks are appended, rows 3 to 5, and the last is then filled.
            if (row >= into.rowCount()) into.appendBlank(row - into.rowCount() + 1);
            into.setRecord(row, std::string_view(q + 4, rl));
        }
        at += kBatchHead + payload;
    }
    return true;
}

bool WorkLog::writeSession(const Period& p, qint64 n, QString* error) const {
    QString text = QStringLiteral("%1\nscreen=%2\nyear=%3\nmonth=%4\nfiles=%5\n")
                       .arg(QLatin1String(kSessionMagic), owner_ ? owner_->screen : QString())
                       .arg(p.year)
                       .arg(p.month)
                       .arg(n);
    // The line is left out when nothing was noted, which targetChanged() reads as unknown and
    // answers with false.
    if (!target_.isEmpty()) text += QStringLiteral("target=%1\n").arg(target_);
    const QByteArray bytes = text.toUtf8();
    return writeFileAtomic(sessionPath(p), std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
}

// Deletes this table's bases and logs whose number no readable session holds. Call it only once
// the session on disk names the current files, or it would remove the ones in use.
void WorkLog::removeUnreferenced() const {
    const QDir d(folder(dir_));
    // Sessions of all periods are gathered before anything is deleted, since work on several
    // months of one table can be left over at once.
    std::set<qint64> used;
    // The table name is escaped and the pattern anchored at both ends, so the files of another
    // table whose name merely begins or ends alike are not touched.
    const QRegularExpression session(
        QStringLiteral("^%1-\\d+-\\d+\\.session$").arg(QRegularExpression::escape(table_)));
    const QRegularExpression file(QStringLiteral("^%1-(\\d+)\\.(dbf|log)$").arg(QRegularExpression::escape(table_)));
    const QStringList names = d.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (session.match(name).hasMatch())
            if (const auto s = readSession(d.filePath(name))) used.insert(s->n);
    for (const QString& name : names) {
        const auto m = file.match(name);
        if (m.hasMatch() && !used.count(m.captured(1).toLongLong())) ::unlink(native(d.filePath(name)).constData());
    }
}

// Starts a new base and an empty log under a fresh number and switches to them by writing the
// session last. Until that write succeeds the old session and its files stay as they were, so each
// failure path has only the new files to remove. owner_ must be set.
bool WorkLog::rebase(Table& t, QString* error) {
    // Milliseconds now, but always above the current number, so a clock set back cannot lead to
    // the old files. The loop then steps past numbers that a base or a log already uses.
    qint64 n = std::max(QDateTime::currentMSecsSinceEpoch(), n_ + 1);
    while (sizeOf(basePath(n)) >= 0 || sizeOf(logPath(n)) >= 0) ++n;
    QString e;
    if (!t.saveAs(basePath(n), &e)) {
        if (error) *error = QStringLiteral("无法保存未结束的录入：") + e;
        return false;
    }
    std::string head(kLogMagic, sizeof(kLogMagic) - 1);
    put32(head, std::uint32_t(t.recordLength()));
    if (!writeFileAtomic(logPath(n), head, &e)) {
        ::unlink(native(basePath(n)).constData());
        if (error) *error = QStringLiteral("无法保存未结束的录入：") + e;
        return false;
    }
    // Opened before the session is switched, so the session never comes to name a log that this
    // object could not open for appending.
    const int fd = ::open(native(logPath(n)).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !writeSession(owner_->period, n, &e)) {
        // Kept at once, because close() and unlink() may change errno before the message is made.
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(native(basePath(n)).constData());
        ::unlink(native(logPath(n)).constData());
        if (error) *error = e.isEmpty() ? failure(logPath(n), err) : QStringLiteral("无法保存未结束的录入：") + e;
        return false;
    }
    // The session names the new files now; the old ones are of no use.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    n_ = n;
    baseBytes_ = sizeOf(basePath(n));
    logBytes_ = qint64(head.size());
    // Changes count from the base just saved. Rows still owed and a pending reshape are covered by
    // it too, so both are cleared.
    t.watchChanges();
    due_.clear();
    reshapeDue_ = false;
    removeUnreferenced();
    return true;
}

bool WorkLog::begin(const Owner& owner, Table& t, QString* error, const QString& target) {
    QString why;
    if (!ownFolder(folder(dir_), &why)) {
        if (error) *error = QStringLiteral("无法保存未结束的录入：") + why;
        return false;
    }
    removeTemporaryFiles(folder(dir_));
    // A session file belongs to one period, so starting on another would not overwrite this log's
    // earlier one, and that would later be offered as unfinished work.
    if (fd_ >= 0 && owner_ && !(owner_->period == owner.period))
        ::unlink(native(sessionPath(owner_->period)).constData());
    owner_ = owner;
    target_ = target.isEmpty() ? QString() : fingerprint(target);
    if (!rebase(t, error)) {
        // Without an owner and a descriptor the log is inactive: flush() and moveTo() then return
        // true and do nothing.
        owner_.reset();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

// Only the session is renamed, by writing the new one before the old is removed, so a crash in
// between leaves two sessions naming the same files and loses no lines.
bool WorkLog::moveTo(const Period& p, QString* error) {
    if (fd_ < 0 || !owner_ || owner_->period == p) return true;
    const Period old = owner_->period;
    const QString oldTarget = target_;
    owner_->period = p;
    // The work goes elsewhere now: what the first target was says nothing about the new one.
    target_.clear();
    if (!writeSession(p, n_, error)) {
        owner_->period = old;
        target_ = oldTarget;
        return false;
    }
    ::unlink(native(sessionPath(old)).constData());
    // The new name may have replaced a session left over for that period, whose base and log
    // nothing names any more.
    removeUnreferenced();
    return true;
}

bool WorkLog::flush(Table& t, QString* error) {
    if (fd_ < 0) return true;
    bool reshaped = false;
    std::vector<int> rows = t.takeChanges(&reshaped);
    if (!due_.empty()) {
        // Rows owed from a failed flush are joined with the new ones. Sorting brings duplicates
        // together for unique(), and rows beyond the present end are dropped because the table has
        // no record for them.
        rows.insert(rows.end(), due_.begin(), due_.end());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        std::erase_if(rows, [&](int r) { return r >= t.rowCount(); });
        due_.clear();
    }
    // A batch can only set rows, not remove them, so a reshape needs a whole new base. The size
    // test bounds the log: over a base of 1 MiB it is folded once it passes 5 MiB.
    if (reshaped || reshapeDue_ || logBytes_ > baseBytes_ + kFoldSlack) {
        if (rebase(t, error)) return true;
        // The changed rows need not be kept here: the next flush tries the whole base again, and
        // that holds them all.
        reshapeDue_ = true;
        return false;
    }
    if (rows.empty()) return true;
    const std::size_t rl = std::size_t(t.recordLength());
    std::string batch;
    batch.reserve(kBatchHead + rows.size() * (4 + rl));
    put32(batch, kBatchMagic);
    put32(batch, std::uint32_t(rows.size()));
    // Room for the checksum at bytes 8 to 15, filled in once the payload is complete. The sum
    // covers only the payload: for 2 rows of 100 bytes that is 208 bytes after a head of 16.
    put64(batch, 0);
    for (int r : rows) {
        put32(batch, std::uint32_t(r));
        batch.append(t.record(r));
    }
    const std::uint64_t sum = checksum(batch.data() + kBatchHead, batch.size() - kBatchHead);
    std::string s;
    put64(s, sum);
    batch.replace(8, 8, s);
    if (!writeAll(fd_, batch.data(), batch.size()) || ::fdatasync(fd_) != 0) {
        const int err = errno;
        // A part written would hide every batch after it: cut it off, or start afresh.
        if (::ftruncate(fd_, off_t(logBytes_)) != 0) reshapeDue_ = true;
        // Kept for the next flush, since they have already been taken from the table's list of
        // changes.
        due_ = std::move(rows);
        if (error) *error = failure(logPath(n_), err);
        return false;
    }
    // Raised only after the sync, so it marks the end of the last whole batch, which is where a
    // failed write is cut back to.
    logBytes_ += qint64(batch.size());
    return true;
}

bool WorkLog::end(QString* error) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    due_.clear();
    reshapeDue_ = false;
    if (!owner_) return true;
    const QString session = sessionPath(owner_->period);
    owner_.reset();
    // The session goes first: a crash after this leaves a base and a log that nothing names, and
    // the next removeUnreferenced() for this table clears them. A session already gone is no
    // failure.
    if (::unlink(native(session).constData()) != 0 && errno != ENOENT) {
        if (error) *error = QStringLiteral("无法删除未结束录入的记录 %1：%2").arg(session, systemErrorText(errno));
        return false;
    }
    removeUnreferenced();
    return true;
}

} // namespace tess
