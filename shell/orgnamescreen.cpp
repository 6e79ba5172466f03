// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/orgnamescreen.h"

#include "ui/formkit.h"
#include "shell/session.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace tess::shell {

// Shows the organisation's name twice, once read-only and once for editing, and stores the edited
// one in the session and its file. Leaving the box or pressing one of its leaving keys leads to
// the same handler, which saves and closes; the isClosing() test there keeps a second trigger from
// saving twice.
OrgNameScreen::OrgNameScreen(QWidget* parent) : ui::Screen(QStringLiteral("修改单位名称"), parent) {
    setObjectName(QStringLiteral("orgNameScreen"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(10);
    old_ = new QLineEdit(shell::session().vdwmc, this);
    old_->setObjectName(QStringLiteral("oldName"));
    old_->setReadOnly(true);
    old_->setFocusPolicy(Qt::NoFocus);
    new_ = new QLineEdit(shell::session().vdwmc, this);
    new_->setObjectName(QStringLiteral("newName"));
    new_->setMinimumWidth(320);
    ui::addRow(grid, ui::makeLabel(this, "oldNameLabel", QStringLiteral("原单位")), old_);
    ui::addRow(grid, ui::makeLabel(this, "newNameLabel", QStringLiteral("新单位")), new_);
    setFocusProxy(new_);

    ui::onLeave(new_, [this] { left(); });
    ui::leaveOnKeys(new_, [this] { left(); });
}

void OrgNameScreen::left() {
    if (isClosing()) return;
    const QString name = new_->text().trimmed();
    // An empty entry, or one of spaces alone, changes nothing and just closes the screen.
    if (!name.isEmpty()) {
        const QString before = shell::session().vdwmc;
        // The session is changed first because saveVars() writes what the session holds; the old
        // name is kept aside for the case that writing fails.
        shell::session().vdwmc = name;
        QString error;
        if (shell::session().saveVars(&error)) {
            old_->setText(name);
            ui::say(QStringLiteral("修改成功！！！"));
        } else {
            // Not stored: the program goes on with the name it had.
            shell::session().vdwmc = before;
            ui::say(QStringLiteral("单位名称未能保存，仍为“") + before + QStringLiteral("”：") + error);
        }
    }
    closeScreen();
}

} // namespace tess::shell
