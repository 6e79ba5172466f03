// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watching another process take a folder's lock, for the tests that start the program twice.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <functional>
#include <sys/stat.h>

namespace tess::test {

// Whether some process holds an flock on the file, read from /proc/locks without taking the
// lock ourselves (taking it, even briefly, could turn a starting copy away).
inline bool lockedByAnyone(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("FLOCK") && line.contains(inode)) return true;
    return false;
}

// Polls until `done`, at most `ms` milliseconds; false when it never came.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace tess::test
