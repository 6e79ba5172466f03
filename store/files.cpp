#include "store/files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tess {

namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// At most this much per write(): one transfer of a whole year file stalls a machine short of
// memory far more than the same bytes in pieces.
constexpr std::size_t kWritePiece = std::size_t(4) << 20;

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, std::min(n, kWritePiece));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Only names that stay inside their folder: no separators, no "." or "..".
bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QStringList plainFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QString findFile(const QString& dir, const QString& name) {
    if (!plainName(name)) return {};
    const QDir d(dir);
    const QString exact = d.filePath(name);
    if (QFileInfo(exact).isFile()) return exact;
    for (const QString& entry : plainFiles(dir)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(entry);
    }
    return {};
}

QString resolveFile(const QString& dir, const QString& name) {
    const QString found = findFile(dir, name);
    return found.isEmpty() ? QDir(dir).filePath(name) : found;
}

bool fileExists(const QString& dir, const QString& name) { return !findFile(dir, name).isEmpty(); }

bool writeFileAtomic(const QString& path, std::string_view bytes, QString* error) {
    return writeFileAtomic(path, std::vector<std::string_view>{bytes}, error);
}

TempFile::~TempFile() { drop(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), dir_(std::move(other.dir_)),
      temp_(std::move(other.temp_)) {
    other.temp_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        drop();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        dir_ = std::move(other.dir_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
    }
    return *this;
}

void TempFile::drop() {
    if (!temp_.isEmpty()) ::unlink(temp_.constData());
    temp_.clear();
}

bool TempFile::write(const QString& path, const std::vector<std::string_view>& pieces, QString* error) {
    drop();
    const QFileInfo info(path);
    path_ = path;
    target_ = QFile::encodeName(info.absoluteFilePath());
    dir_ = QFile::encodeName(info.absolutePath());
    QByteArray tmpl = dir_ + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error) *error = QStringLiteral("无法在 %1 写入临时文件：%2").arg(info.absolutePath(), sysError());
        return false;
    }
    temp_ = tmpl;
    bool ok = true;
    for (const auto& p : pieces) {
        if (!writeAll(fd, p.data(), p.size())) {
            ok = false;
            break;
        }
    }
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat st {};
    if (ok) {
        if (::stat(target_.constData(), &st) == 0) {
            ::fchmod(fd, st.st_mode & 07777);
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    if (ok && ::fdatasync(fd) != 0) ok = false;
    const int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        errno = errno ? errno : savedErrno;
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path, sysError());
        drop();
        return false;
    }
    return true;
}

bool TempFile::commit(QString* error) {
    if (temp_.isEmpty()) {
        if (error) *error = QStringLiteral("写入文件 %1 失败：没有写好的内容").arg(path_);
        return false;
    }
    if (::rename(temp_.constData(), target_.constData()) != 0) {
        if (error) *error = QStringLiteral("写入文件 %1 失败：%2").arg(path_, sysError());
        drop();
        return false;
    }
    temp_.clear();
    // The rename itself must reach the disk too.
    const int dfd = ::open(dir_.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeFileAtomic(const QString& path, const std::vector<std::string_view>& pieces, QString* error) {
    TempFile file;
    return file.write(path, pieces, error) && file.commit(error);
}

bool copyFile(const QString& from, const QString& to, QString* error) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取文件 %1：%2").arg(from, in.errorString());
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (error) *error = QStringLiteral("无法读取文件 %1：%2").arg(from, in.errorString());
        return false;
    }
    return writeFileAtomic(to, std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
}

NamePattern& NamePattern::text(const QString& literal) {
    if (!literal.isEmpty()) parts_.push_back({Kind::Text, literal});
    return *this;
}

NamePattern& NamePattern::one() {
    parts_.push_back({Kind::One, {}});
    return *this;
}

NamePattern& NamePattern::any() {
    parts_.push_back({Kind::Any, {}});
    return *this;
}

NamePattern NamePattern::glob(const QString& pattern) {
    NamePattern p;
    QString run;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('?') || c == QLatin1Char('*')) {
            p.text(run);
            run.clear();
            if (c == QLatin1Char('?')) p.one(); else p.any();
        } else {
            run += c;
        }
    }
    p.text(run);
    return p;
}

bool NamePattern::matches(const QString& fileName) const { return matchFrom(0, fileName, 0); }

bool NamePattern::matchFrom(std::size_t part, const QString& name, int pos) const {
    if (part == parts_.size()) return pos == name.size();
    const Part& p = parts_[part];
    switch (p.kind) {
    case Kind::Text:
        if (name.size() - pos < p.text.size()) return false;
        if (QStringView(name).mid(pos, p.text.size()).compare(p.text, Qt::CaseInsensitive) != 0) return false;
        return matchFrom(part + 1, name, pos + int(p.text.size()));
    case Kind::One: {
        if (pos < name.size() && matchFrom(part + 1, name, pos + 1)) return true;
        // Just before a dot or at the end, "?" may stand for nothing.
        const bool beforeDot = part + 1 < parts_.size() && parts_[part + 1].kind == Kind::Text &&
                               parts_[part + 1].text.startsWith(QLatin1Char('.'));
        const bool atEnd = part + 1 == parts_.size();
        if (beforeDot || atEnd) return matchFrom(part + 1, name, pos);
        // A run of "?" before the dot may also shrink from its end.
        if (parts_[part + 1].kind == Kind::One) {
            std::size_t k = part + 1;
            while (k < parts_.size() && parts_[k].kind == Kind::One) ++k;
            const bool runBeforeDot = k == parts_.size() ||
                                      (parts_[k].kind == Kind::Text && parts_[k].text.startsWith(QLatin1Char('.')));
            if (runBeforeDot) return matchFrom(part + 1, name, pos);
        }
        return false;
    }
    case Kind::Any:
        for (int k = pos; k <= name.size(); ++k) {
            if (matchFrom(part + 1, name, k)) return true;
        }
        return false;
    }
    return false;
}

QString NamePattern::toString() const {
    QString s;
    for (const Part& p : parts_) {
        switch (p.kind) {
        case Kind::Text: s += p.text; break;
        case Kind::One: s += QLatin1Char('?'); break;
        case Kind::Any: s += QLatin1Char('*'); break;
        }
    }
    return s;
}

QStringList filesMatching(const QString& dir, const NamePattern& pattern) {
    QStringList out;
    for (const QString& entry : plainFiles(dir)) {
        if (pattern.matches(entry)) out << entry;
    }
    return out;
}

bool copyMatching(const QString& fromDir, const NamePattern& pattern, const QString& toDir, QStringList* copied,
                  QString* error) {
    for (const QString& name : filesMatching(fromDir, pattern)) {
        if (!copyFile(QDir(fromDir).filePath(name), QDir(toDir).filePath(name), error)) return false;
        if (copied) *copied << name;
    }
    return true;
}

bool copyCompanions(const QString& fromDir, const QString& baseName, const QString& toDir, const QString& newBaseName,
                    QStringList* copied, QString* error, const QString& except) {
    const NamePattern pattern = NamePattern().text(baseName).text(QStringLiteral(".")).any();
    for (const QString& name : filesMatching(fromDir, pattern)) {
        const QString ext = name.mid(baseName.size());  // ".dbf", ".cdx" …, with the case it has
        if (!except.isEmpty() && ext.compare(except, Qt::CaseInsensitive) == 0) continue;
        const QString target = newBaseName + ext;
        // An existing file of the other letter case is replaced, not doubled.
        const QString existing = findFile(toDir, target);
        const QString to = existing.isEmpty() ? QDir(toDir).filePath(target) : existing;
        if (!copyFile(QDir(fromDir).filePath(name), to, error)) return false;
        if (copied) *copied << QFileInfo(to).fileName();
    }
    return true;
}

bool deleteMatching(const QString& dir, const NamePattern& pattern, QStringList* deleted, QString* error) {
    for (const QString& name : filesMatching(dir, pattern)) {
        QFile f(QDir(dir).filePath(name));
        if (!f.remove()) {
            if (error) *error = QStringLiteral("无法删除文件 %1：%2").arg(f.fileName(), f.errorString());
            return false;
        }
        if (deleted) *deleted << name;
    }
    return true;
}

} // namespace tess
