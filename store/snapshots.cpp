// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/snapshots.h"

#include "store/commit.h"
#include "store/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace tess::snapshots {

namespace {

// Copies the files an action is about to change into a folder of their own, and puts such a set
// back on request. takeImpl() builds the copies and a JSON manifest in a hidden folder, then
// renames it to its final id. From then on readAll() finds it; listing, pruning and the numbering
// of later snapshots all work from what readAll() returns. restore() checks a snapshot, takes
// another of the same files as they stand, then hands the copying and removing to one MultiSave.
// No list is held in memory: the folders on disk are read afresh.
const QString kManifest = QStringLiteral("manifest.json");
const QString kFiles = QStringLiteral("files");
const QString kDataPrefix = QStringLiteral("data/");

// What a manifest holds beyond the public Entry: seq orders the snapshots, and sizes lets
// restore() test each kept file before using it.
struct Entry2 {
    Entry e;
    qint64 seq = 0;
    std::vector<std::pair<QString, qint64>> sizes; // kept file → size
};

// Names end up joined to folder paths, so one with a separator, a NUL or a dot step is refused
// here.
bool plainName(const QString& n) {
    return !n.isEmpty() && n != QLatin1String(".") && n != QLatin1String("..") && !n.contains(QLatin1Char('/')) &&
           !n.contains(QLatin1Char('\\')) && !n.contains(QChar(0));
}

// A file named relative to the application folder: its folder and its plain name. False for
// anything that would reach outside the application folder or the data folder.
bool split(const AppDir& dir, const QString& rel, QString* folderPath, QString* name, QString* folderPart) {
    // "data/2005WZ3.dbf" gives the data folder and "2005WZ3.dbf"; "zcb.dbf" gives the application
    // folder. The prefix matches in any letter case, but folderPart is always "data", so manifests
    // spell it one way.
    if (rel.startsWith(kDataPrefix, Qt::CaseInsensitive)) {
        *folderPath = dir.data();
        *name = rel.mid(kDataPrefix.size());
        *folderPart = QStringLiteral("data");
    } else {
        *folderPath = dir.root();
        *name = rel;
        folderPart->clear();
    }
    // Only one level is allowed: "data/a/b.dbf" leaves "a/b.dbf", which fails. The outputs are
    // filled in even then, so the result must be tested before they are used.
    return plainName(*name);
}

// The leading dot is barred because kPartial starts with one: a folder still being written can't
// be listed, found, restored or removed by id.
bool validId(const QString& id) { return plainName(id) && !id.startsWith(QLatin1Char('.')); }

const QString kPartial = QStringLiteral(".partial-");

struct ActionName {
    const char* action;
    const char* words;
    bool routine;
};
// One row serves three uses: the pruning rule, the words shown, and the pattern isPartialName()
// builds. An action used with take() needs a row here, or its half-written folders are not
// recognised and stay on disk.
constexpr ActionName kActions[] = {
    {"delete-year", "删除年度数据", false},
    {"import-codes", "清除材料编号库", false},
    {"append-codes", "导入材料库（追加）", true},
    {"repost", "重新登帐", true},
    {"delete-payments", "删除付款数据", false},
    {"delete-plans", "删除计划数据", false},
    {"restore", "恢复快照", false},
    {"import-slips", "从工作簿导入料单", false},
    {"import-opening", "从工作簿导入期初余额", false},
};

// Exactly the names take() gives its half-written snapshots.
bool isPartialName(const QString& name) {
    // Built once, on first use. The last group takes the "-2", "-3" that takeImpl() adds when an
    // id is already in use.
    static const QRegularExpression re([] {
        QStringList names;
        for (const ActionName& a : kActions) names << QRegularExpression::escape(QLatin1String(a.action));
        return QStringLiteral("^\\.partial-\\d{8}-\\d{6}-(%1)(-\\d{1,6})?$").arg(names.join(QLatin1Char('|')));
    }());
    return re.match(name).hasMatch();
}

// Worked out at each reading and not stored in the manifest, so a change to kActions or kKeptDays
// also applies to snapshots already on disk. One of the longer kind taken on 2026-12-21 has
// keptUntil 2027-06-19.
void classify(Entry& e) {
    e.routine = isRoutine(e.action);
    e.keptUntil = e.routine ? QDate() : e.taken.date().addDays(kKeptDays);
}

std::optional<Entry2> readManifest(const QString& snapDir) {
    QFile f(QDir(snapDir).filePath(kManifest));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // Only a file that can't be opened or isn't a JSON object is refused; a key that is absent
    // reads as blank or 0.
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    Entry2 r;
    r.e.id = QFileInfo(snapDir).fileName();
    r.e.taken = QDateTime::fromString(o.value(QStringLiteral("taken")).toString(), Qt::ISODateWithMs);
    r.e.action = o.value(QStringLiteral("action")).toString();
    r.e.title = o.value(QStringLiteral("title")).toString();
    r.seq = qint64(o.value(QStringLiteral("seq")).toDouble());
    for (const QJsonValue v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject fo = v.toObject();
        const QString path = fo.value(QStringLiteral("path")).toString();
        const qint64 size = qint64(fo.value(QStringLiteral("size")).toDouble());
        r.e.files << path;
        r.e.bytes += size;
        r.sizes.emplace_back(path, size);
    }
    for (const QJsonValue v : o.value(QStringLiteral("absent")).toArray()) r.e.absent << v.toString();
    classify(r.e);
    return r;
}

std::vector<Entry2> readAll(const AppDir& dir) {
    std::vector<Entry2> out;
    const QDir root(folder(dir));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!validId(name)) continue; // a snapshot still being written is ".partial-…"
        // A folder without a readable manifest is passed over, so it is neither listed nor pruned.
        if (auto m = readManifest(root.filePath(name))) out.push_back(std::move(*m));
    }
    // Newest first by seq and not by time, so a clock set back doesn't disturb the order. prune()
    // counts on this order.
    std::sort(out.begin(), out.end(),
              [](const Entry2& a, const Entry2& b) { return a.seq != b.seq ? a.seq > b.seq : a.e.id > b.e.id; });
    return out;
}

// The routine snapshots beyond the last kKept go, and the others once their time is up; never
// `keep` (the one just restored).
void prune(const AppDir& dir, const QString& keep = {}) {
    const QDate today = QDate::currentDate();
    int routine = 0;
    for (const Entry2& e : readAll(dir)) {
        // Counting runs from the newest, so the 21st routine snapshot and those after it go. The
        // others stay through the day keptUntil itself and go the day after.
        const bool gone = e.e.routine ? ++routine > kKept : e.e.keptUntil < today;
        if (gone && e.e.id != keep) QDir(QDir(folder(dir)).filePath(e.e.id)).removeRecursively();
    }
    removePartial(dir);
}

// Flushing a file doesn't by itself make its name in the folder durable; that takes an fsync of
// the folder. A failure here is passed over and doesn't stop the snapshot.
void syncFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<QString> takeImpl(const AppDir& dir, const QString& action, const QString& title,
                                const QStringList& files, QString* error, bool pruneAfter) {
    auto fail = [&](const QString& m) -> std::optional<QString> {
        if (error) *error = m;
        return std::nullopt;
    };
    const QString rootPath = folder(dir);
    QString why;
    if (!ownFolder(rootPath, &why)) return fail(why);
    QDir root(rootPath);

    qint64 seq = 1;
    // One more than the highest seq still on disk, so the new snapshot sorts first.
    for (const Entry2& e : readAll(dir)) seq = std::max(seq, e.seq + 1);
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') + action;
    QString id = base;
    // A second snapshot of the same action within one second gets "-2", the next "-3".
    for (int n = 2; root.exists(id); ++n) id = base + QStringLiteral("-%1").arg(n);

    // Written aside and renamed into place, so a half-written snapshot is never listed.
    const QString partial = root.filePath(kPartial + id);
    // A killed run may have left a folder of this very name; its files must not mix with the new
    // ones.
    QDir(partial).removeRecursively();
    const QDir pd(partial);
    if (!QDir().mkpath(pd.filePath(kFiles + QStringLiteral("/data"))))
        return fail(QStringLiteral("无法建立快照目录 %1").arg(partial));
    // From here on a failure must also take away the partial folder; fail() alone serves the steps
    // before it exists.
    auto cleanFail = [&](const QString& m) {
        QDir(partial).removeRecursively();
        return fail(m);
    };

    QJsonArray kept, absent;
    QStringList seen, copies;
    for (const QString& rel : files) {
        QString folderPath, name, folderPart;
        if (!split(dir, rel, &folderPath, &name, &folderPart))
            return cleanFail(QStringLiteral("快照不能保存文件 %1").arg(rel));
        const QString src = findFile(folderPath, name);
        // The name as found on disk is recorded when it differs from the one asked for; a missing
        // file keeps the name asked for.
        const QString actual = src.isEmpty() ? name : QFileInfo(src).fileName();
        const QString relActual = folderPart.isEmpty() ? actual : kDataPrefix + actual;
        // Two spellings of one file that differ in letter case count as one, so it is copied and
        // listed once.
        if (seen.contains(relActual, Qt::CaseInsensitive)) continue;
        seen << relActual;
        // A missing file is noted, not refused: if the action then creates it, restore() removes
        // it again.
        if (src.isEmpty()) {
            absent.append(relActual);
            continue;
        }
        const QString to = pd.filePath(kFiles + QLatin1Char('/') + relActual);
        QString e;
        // The folder is renamed into place whole, so its copies need no names of their own.
        if (!copyStaged(src, to, &e)) return cleanFail(e);
        const qint64 size = QFileInfo(src).size();
        // A copy whose length differs from the source's ends the whole snapshot, and with it the
        // action that waits for it.
        if (QFileInfo(to).size() != size) return cleanFail(QStringLiteral("快照文件 %1 不完整").arg(to));
        copies << to;
        kept.append(QJsonObject{{QStringLiteral("path"), relActual}, {QStringLiteral("size"), double(size)}});
    }
    // The copies reach the disk together, with the folders that name them.
    if (QString e; !flushFiles(copies, &e)) return cleanFail(e);
    syncFolder(pd.filePath(kFiles));
    syncFolder(pd.filePath(kFiles + QStringLiteral("/data")));
    const QJsonObject manifest{{QStringLiteral("taken"), now.toString(Qt::ISODateWithMs)},
                               {QStringLiteral("seq"), double(seq)},
                               {QStringLiteral("action"), action},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("files"), kept},
                               {QStringLiteral("absent"), absent}};
    const QByteArray json = QJsonDocument(manifest).toJson();
    QString e;
    if (!writeFileAtomic(pd.filePath(kManifest), std::string_view(json.constData(), std::size_t(json.size())), &e))
        return cleanFail(e);
    // The step that makes the snapshot visible, so it comes after the copies and the manifest are
    // complete. Both names lie in the same folder, so nothing is copied again.
    if (!root.rename(kPartial + id, id)) return cleanFail(QStringLiteral("无法保存快照 %1").arg(id));
    if (pruneAfter) prune(dir);
    return id;
}

} // namespace

QString folder(const AppDir& dir) { return QDir(dir.root()).filePath(QStringLiteral("snapshots")); }

bool isRoutine(const QString& action) {
    for (const ActionName& a : kActions)
        if (action == QLatin1String(a.action)) return a.routine;
    return false; // an action not known here is kept the longer way
}

QString actionWords(const QString& action) {
    for (const ActionName& a : kActions)
        if (action == QLatin1String(a.action)) return QString::fromUtf8(a.words);
    return action;
}

void removePartial(const AppDir& dir) {
    const QDir root(folder(dir));
    // Hidden is needed: the names looked for begin with a dot, and the listing would leave them
    // out.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!isPartialName(name)) continue;
        const QFileInfo fi(root.filePath(name));
        // Only a folder of our own, never through a link.
        if (fi.isSymLink() || !fi.isDir()) continue;
        QDir(fi.filePath()).removeRecursively();
    }
}

bool remove(const AppDir& dir, const QString& id, QString* error) {
    const QString path = QDir(folder(dir)).filePath(id);
    // A folder without a readable manifest is reported as not existing and is left alone, as is a
    // link: only what is recognised as a snapshot is deleted.
    if (!validId(id) || !readManifest(path) || QFileInfo(path).isSymLink()) {
        if (error) *error = QStringLiteral("快照 %1 不存在").arg(id);
        return false;
    }
    if (!QDir(path).removeRecursively()) {
        if (error) *error = QStringLiteral("无法删除快照 %1").arg(id);
        return false;
    }
    return true;
}

std::optional<QString> take(const AppDir& dir, const QString& action, const QString& title, const QStringList& files,
                            QString* error) {
    return takeImpl(dir, action, title, files, error, true);
}

bool takeOrStop(const AppDir& dir, const QString& action, const QString& title, const QStringList& files,
                Messages& messages) {
    QString e;
    // The error text is passed on behind the reason the action stopped; the caller must go no
    // further on false.
    if (take(dir, action, title, files, &e)) return true;
    messages.show(QStringLiteral("快照保存失败，操作已停止：") + e, BoxKind::Notice);
    return false;
}

std::vector<Entry> list(const AppDir& dir) {
    std::vector<Entry> out;
    for (Entry2& e : readAll(dir)) out.push_back(std::move(e.e));
    return out;
}

std::optional<Entry> find(const AppDir& dir, const QString& id) {
    if (!validId(id)) return std::nullopt;
    auto m = readManifest(QDir(folder(dir)).filePath(id));
    if (!m) return std::nullopt;
    return std::move(m->e);
}

bool restore(const AppDir& dir, const QString& id, QString* error, QString* presentId) {
    auto fail = [&](const QString& m) {
        if (error) *error = m;
        return false;
    };
    if (!validId(id)) return fail(QStringLiteral("快照 %1 不存在").arg(id));
    const QString snapDir = QDir(folder(dir)).filePath(id);
    const auto m = readManifest(snapDir);
    if (!m) return fail(QStringLiteral("快照 %1 不存在").arg(id));

    // Everything checked before anything is touched.
    QStringList all;
    for (const auto& [rel, size] : m->sizes) {
        QString folderPath, name, part;
        if (!split(dir, rel, &folderPath, &name, &part))
            return fail(QStringLiteral("快照 %1 的文件名 %2 无效").arg(id, rel));
        const QFileInfo kept(QDir(snapDir).filePath(kFiles + QLatin1Char('/') + rel));
        // Size is the only test of a kept file; its contents are not compared.
        if (!kept.isFile() || kept.size() != size) return fail(QStringLiteral("快照 %1 的文件 %2 已损坏").arg(id, rel));
        all << rel;
    }
    for (const QString& rel : m->e.absent) {
        QString folderPath, name, part;
        if (!split(dir, rel, &folderPath, &name, &part))
            return fail(QStringLiteral("快照 %1 的文件名 %2 无效").arg(id, rel));
        // Absent files join the list too: one that exists now is about to be removed, so the
        // snapshot of the present state must hold it.
        all << rel;
    }

    // The present state first, so a restore can be undone; no pruning until the files are back.
    QString e;
    const QString title =
        QStringLiteral("恢复“%1”（%2）的快照").arg(m->e.title, m->e.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Pruning is off here because it could delete the very snapshot being restored, whose copies
    // are still to be read.
    const auto present = takeImpl(dir, QStringLiteral("restore"), title, all, &e, false);
    if (!present) return fail(QStringLiteral("快照保存失败，未恢复：") + e);
    // Set before the files are changed, so the caller has the id of the present state even when a
    // later step fails.
    if (presentId) *presentId = *present;

    // Every file back in one step: a run cut short is finished by the next one.
    commit::MultiSave save(dir);
    for (const auto& [rel, size] : m->sizes) {
        QString folderPath, name, part;
        // The result can be ignored: every one of these names passed split() in the checks above.
        split(dir, rel, &folderPath, &name, &part);
        if (!QDir().mkpath(folderPath)) return fail(QStringLiteral("无法建立目录 %1").arg(folderPath));
        // An existing file is replaced under the name it has on disk; the manifest's name is used
        // only when none is found.
        const QString existing = findFile(folderPath, name);
        save.addCopy(QDir(snapDir).filePath(kFiles + QLatin1Char('/') + rel),
                     existing.isEmpty() ? QDir(folderPath).filePath(name) : existing);
    }
    for (const QString& rel : m->e.absent) {
        QString folderPath, name, part;
        split(dir, rel, &folderPath, &name, &part);
        const QString existing = findFile(folderPath, name);
        if (!existing.isEmpty()) save.remove(existing);
    }
    if (!save.commit(&e)) return fail(e);
    // The restored snapshot is named as the one to keep, since it may itself be past its time or
    // beyond the last kKept.
    prune(dir, id);
    return true;
}

bool beforeRepost(const AppDir& dir, const Period& p, Messages& messages) {
    const QString data = dir.data();
    const QString balance = findFile(data, p.balanceFile());
    if (balance.isEmpty()) return true; // a first posting destroys nothing
    static const QRegularExpression re(QStringLiteral("^(\\d{4})ye(\\d{1,2})\\.dbf$"),
                                       QRegularExpression::CaseInsensitiveOption);
    bool later = false;
    for (const QString& name : QDir(data).entryList(QDir::Files)) {
        const auto mt = re.match(name);
        // Year and month are compared as one number: 2005ye3.dbf gives 200503 and 2005ye12.dbf
        // 200512, which holds across years and for months of one or two digits.
        if (mt.hasMatch() && mt.captured(1).toInt() * 100 + mt.captured(2).toInt() > p.number()) {
            later = true;
            break;
        }
    }
    // With no later month on disk, posting goes on without a snapshot.
    if (!later) return true;
    const QString detail = findFile(data, p.detailFile());
    // A detail file not found is still named, so the snapshot notes it as absent and a restore
    // removes the one posting may create.
    const QStringList files{kDataPrefix + QFileInfo(balance).fileName(),
                            kDataPrefix + (detail.isEmpty() ? p.detailFile() : QFileInfo(detail).fileName())};
    return takeOrStop(dir, QStringLiteral("repost"), QStringLiteral("重新登帐%1年%2月").arg(p.year).arg(p.month), files,
                      messages);
}

} // namespace tess::snapshots
