// SPDX-License-Identifier: GPL-3.0-or-later
#include "maintenance/screens/wholebackupscreen.h"

#include "maintenance/wholebackup.h"
#include "ops/operation.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "ui/formkit.h"
#include "ui/messageboxes.h"
#include "ui/savefolder.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::maintenance {

namespace {

// Offers the whole-folder backup and the restore from it as one screen with two modes, which
// differ in wording, dialog and the operation run. The button does no file work itself: it fills a
// job, passes the file dialog in as the job's way to ask for a path, and runs a named operation.
// The line about the last backup is read when the screen opens and again after each run. A check
// registered for program exit can open the same screen in backup mode.
QString sizeText(qint64 bytes) { return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); }
QString when(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
const AppDir& appDir() { return shell::session().appDir; }

} // namespace

WholeBackupScreen::WholeBackupScreen(Mode mode, QWidget* parent)
    : ui::Screen(mode == Mode::Backup ? QStringLiteral("全部数据备份") : QStringLiteral("从备份恢复"), parent),
      mode_(mode) {
    setObjectName(mode == Mode::Backup ? QStringLiteral("wholeBackupScreen") : QStringLiteral("wholeRestoreScreen"));
    // Backup asks for a file to write and restore for one to read. Both dialogs return an empty
    // string when cancelled.
    chooseArchive = [this](const QString& suggested) {
        return mode_ == Mode::Backup ? QFileDialog::getSaveFileName(this, QStringLiteral("全部数据备份到"), suggested,
                                                                    QStringLiteral("备份文件 (*.zip)"))
                                     : QFileDialog::getOpenFileName(this, QStringLiteral("选择全部数据备份文件"),
                                                                    suggested, QStringLiteral("备份文件 (*.zip)"));
    };
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(30, 24, 30, 20);
    lay->setSpacing(14);
    auto* what = ui::makeLabel(
        this, "whatLine",
        mode == Mode::Backup
            ? QStringLiteral("把全部数据（材料编号、料单、帐表、货款、计划、单价、操作员）备份到一个文件。"
                             "请存到另一个磁盘或U盘上。")
            : QStringLiteral("用全部数据备份文件恢复全部数据。恢复前，现在的文件先存入快照；"
                             "备份之后新增的文件不改动。"));
    what->setWordWrap(true);
    lay->addWidget(what);
    last_ = ui::makeLabel(this, "lastBackupLine", QString());
    last_->setWordWrap(true);
    lay->addWidget(last_);
    auto* row = new QHBoxLayout;
    run_ = ui::makeButton(this, mode == Mode::Backup ? "backupButton" : "restoreButton",
                          mode == Mode::Backup ? QStringLiteral("备份") : QStringLiteral("恢复"));
    auto* end = ui::makeButton(this, "endButton", QStringLiteral("结束"));
    row->addStretch();
    row->addWidget(run_);
    row->addWidget(end);
    lay->addLayout(row);
    connect(run_, &QPushButton::clicked, this, &WholeBackupScreen::run);
    connect(end, &QPushButton::clicked, this, &WholeBackupScreen::closeScreen);
    setFocusProxy(run_);
    resize(560, 220);
    // Fills the label made above with an empty text, so it has to follow the creation of last_.
    showLast();
}

void WholeBackupScreen::showLast() {
    const auto last = lastWholeBackup(appDir());
    // The size and the path go in with a single arg call, so a percent sign followed by a digit in
    // the path is not taken for another place to fill. Sizes step by 1024: 1536 bytes reads as 1.5
    // of the next unit.
    last_->setText(last ? QStringLiteral("上次全部数据备份：%1，%2 个文件，%3，保存在 %4")
                              .arg(when(last->taken))
                              .arg(last->files)
                              .arg(sizeText(last->bytes), last->archive)
                        : QStringLiteral("还没有做过全部数据备份"));
}

void WholeBackupScreen::run() {
    // The file dialog and message boxes keep handling events while they are open, so run() could
    // be entered again; a second call ends here.
    if (running_ || isClosing()) return;
    running_ = true;
    ops::Job j;
    j.dir = appDir();
    j.messages = &ui::messages();
    j.askPath = [this](const QString&) {
        // A backup starts from a fresh name in the save folder. A restore starts from the last
        // archive on record, or from the save folder when there is none.
        const auto last = lastWholeBackup(appDir());
        const QString suggested = mode_ == Mode::Backup ? ui::savePath(ui::saveFolder(), QStringLiteral("全部数据备份"),
                                                                       QStringLiteral("zip"))
                                                        : (last ? last->archive : ui::saveFolder());
        return chooseArchive ? chooseArchive(suggested) : QString();
    };
    // Both names must belong to registered operations, as the result of find is dereferenced
    // directly.
    ops::runStep(*ops::find(mode_ == Mode::Backup ? QStringLiteral("maintenance.wholeBackup")
                                                  : QStringLiteral("maintenance.wholeRestore")),
                 QStringLiteral("archive"), j);
    // An empty failure text means there is nothing to report here.
    if (!j.failure.isEmpty()) j.messages->show(j.failure, BoxKind::PlainOk);
    showLast();
    run_->setFocus(Qt::OtherFocusReason);
    // Cleared last, so presses stay ignored while the failure box is still open.
    running_ = false;
}

namespace {
// At exit, when the last whole backup is older than the setting: 是 opens the backup screen.
const bool remindAtExit = (shell::registerExitCheck([] {
                               // The setting and the clock are read each time the check runs, not
                               // when it is registered at start-up. An empty text means that no
                               // reminder is due.
                               const QString text =
                                   backupReminder(appDir(), ui::backupReminderDays(), QDateTime::currentDateTime());
                               if (text.isEmpty() || ui::messages().show(text, BoxKind::YesNo) != Answer::Yes)
                                   return true;
                               shell::openScreen(QStringLiteral("maintenance.wholeBackup"));
                               // The result is false only when the backup screen has been opened;
                               // no reminder or any other answer gives true.
                               return false;
                           }),
                           true);
const shell::BarRegistration wholeBackupBar{"maintenance.wholeBackup",
                                            [] { return new WholeBackupScreen(WholeBackupScreen::Mode::Backup); }};
const shell::BarRegistration wholeRestoreBar{"maintenance.wholeRestore",
                                             [] { return new WholeBackupScreen(WholeBackupScreen::Mode::Restore); }};
} // namespace

} // namespace tess::maintenance
