// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run at a time on an application folder, whatever user starts it: an advisory lock on the
// folder itself, which every user who can read the folder can take and nobody can delete, and
// which the operating system drops when the process ends in any way, so a crashed copy never
// blocks the next start.
//
// Beside it lies the lock file `tessaline.lock`: a program window holds it exclusively, a
// command shares it. So a run turned away learns at once whether a window holds the folder
// (it will not let go soon) or a command (it may end in a moment, worth a short wait).

#include <QString>

namespace tess::os {

class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };
    // Who takes the lock: a command, the program window, or a command that only reads and
    // needs the folder to hold still (it shares the folder with other readers, never with a
    // writer, and creates nothing in it).
    enum class Holder { Command, Window, Reader };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of this application folder. Failed, with a message, when the folder cannot
    // be locked (unreadable, or a link or other odd thing where the lock file should be): such
    // a folder is never worked on unlocked.
    Result acquireFor(const QString& appRoot, QString* error = nullptr, Holder as = Holder::Command);
    // acquireFor(), retried for up to `waitMs` while a command holds the folder: a command that
    // finishes in a moment is waited for, a program window is not.
    Result acquireWaiting(const QString& appRoot, int waitMs, QString* error = nullptr, Holder as = Holder::Command);
    // How long a start or a command waits for the folder.
    static constexpr int kWaitMs = 5000;
    void release();
    bool held() const { return dirFd_ >= 0; }
    // After HeldElsewhere: whether a program window holds the folder (false: a command, or
    // not known).
    bool heldByWindow() const { return heldByWindow_; }

    // The lock file of a folder.
    static QString lockFileIn(const QString& appRoot);

private:
    Result tryOnce(const QString& appRoot, QString* error, Holder as);
    int dirFd_ = -1;
    int fileFd_ = -1;
    bool heldByWindow_ = false;
    bool replaced_ = false; // the folder at the path was not the one locked
};

} // namespace tess::os
