// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "全部数据备份" and "从备份恢复": the whole folder into one archive, and back. The file dialogs
// go through replaceable functions, so tests can give the answer a clerk would.

#include "ui/screen.h"

#include <functional>

class QLabel;
class QPushButton;

namespace tess::maintenance {

class WholeBackupScreen : public ui::Screen {
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };
    explicit WholeBackupScreen(Mode mode, QWidget* parent = nullptr);

    // The archive to write (backup, a save dialog) or to read (restore, an open dialog);
    // empty when the clerk cancelled. `suggested` is where the dialog starts.
    std::function<QString(const QString& suggested)> chooseArchive;
    QLabel* lastLine() const { return last_; } // objectName "lastBackupLine"
    QPushButton* runButton() const { return run_; }

    // Backs up or restores, as the button does.
    void run();

private:
    void showLast();
    Mode mode_;
    QLabel* last_;
    QPushButton* run_;
    bool running_ = false;
};

} // namespace tess::maintenance
