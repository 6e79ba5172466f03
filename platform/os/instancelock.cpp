// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/os/instancelock.h"

#include "store/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tess::os {

InstanceLock::~InstanceLock() { release(); }

QString InstanceLock::lockFileIn(const QString& appRoot) {
    return QDir(appRoot).filePath(QStringLiteral("tessaline.lock"));
}

QString InstanceLock::runtimeLockFor(const QString& appRoot) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QString canonical = QFileInfo(appRoot).canonicalFilePath();
    if (canonical.isEmpty()) canonical = QFileInfo(appRoot).absoluteFilePath();
    const QByteArray key = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(dir).filePath(QStringLiteral("tessaline-%1.lock").arg(QString::fromLatin1(key)));
}

InstanceLock::Result InstanceLock::acquireFor(const QString& appRoot, QString* error) {
    QString e;
    const Result r = acquire(lockFileIn(appRoot), &e);
    if (r != Result::Failed) return r;
    return acquire(runtimeLockFor(appRoot), error);
}

InstanceLock::Result InstanceLock::acquireWaiting(const QString& appRoot, int waitMs, QString* error) {
    QElapsedTimer t;
    t.start();
    while (true) {
        const Result r = acquireFor(appRoot, error);
        if (r != Result::HeldElsewhere || t.elapsed() >= waitMs) return r;
        QThread::msleep(50);
    }
}

InstanceLock::Result InstanceLock::acquire(const QString& lockPath, QString* error) {
    release();
    const QByteArray native = QFile::encodeName(lockPath);
    // Close-on-exec: a program we start (a spreadsheet viewer) must not inherit the lock and
    // keep it after we end.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = QStringLiteral("无法打开锁文件 %1：%2").arg(lockPath, systemErrorText(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::HeldElsewhere;
        if (error) *error = QStringLiteral("无法锁定 %1：%2").arg(lockPath, systemErrorText(err));
        return Result::Failed;
    }
    fd_ = fd;
    path_ = lockPath;
    return Result::Acquired;
}

void InstanceLock::release() {
    if (fd_ >= 0) {
        ::close(fd_);  // drops the lock; the file stays for the next copy
        fd_ = -1;
    }
    path_.clear();
}

} // namespace tess::os
