// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per application folder: an advisory lock on a file, which the operating
// system drops when the process ends in any way, so a crashed copy never blocks the next start.

#include <QString>

namespace tess::os {

class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of this application folder. The lock file lies in the folder itself; a
    // folder that cannot hold it falls back to the user's runtime folder, keyed by the
    // folder's canonical path, so every copy started on one folder meets the same lock.
    Result acquireFor(const QString& appRoot, QString* error = nullptr);
    // acquireFor(), retried for up to `waitMs` while another copy holds it: a command that
    // finishes in a moment is waited for, a copy that stays open is not.
    Result acquireWaiting(const QString& appRoot, int waitMs, QString* error = nullptr);
    // How long a start or a command waits for the folder.
    static constexpr int kWaitMs = 5000;
    // Takes the lock on one given file.
    Result acquire(const QString& lockPath, QString* error = nullptr);
    void release();
    bool held() const { return fd_ >= 0; }
    const QString& path() const { return path_; }

    // Where acquireFor() puts the lock when the folder can hold it.
    static QString lockFileIn(const QString& appRoot);
    // The fall-back place for a folder that cannot hold the lock file.
    static QString runtimeLockFor(const QString& appRoot);

private:
    int fd_ = -1;
    QString path_;
};

} // namespace tess::os
