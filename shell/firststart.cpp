// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/firststart.h"

#include "shell/accounts.h"
#include "ui/formkit.h"
#include "store/catalogue.h"
#include "shell/session.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::shell {

// Sees to it that an operator exists before the program is used. obtainFirstAdministrator() shows
// the dialog for as long as the table has no named operator or can't be opened; its 确定 button runs
// tryRegister(), which hands the input to registerFirstAdministrator() for checking and writing.
// Apart from that loop, dataFolderEmpty() tests for a code table without live rows, and
// runFirstStartOffer() calls a callback that has to be set beforehand.
bool needsFirstAdministrator(const AppDir& dir) {
    QString error;
    auto zcb = accounts::open(dir, OpenMode::ReadOnly, &error);
    return !zcb || !accounts::hasOperators(*zcb);
}

// The input checks run before the table is opened; the first that fails shows its message and ends
// the attempt with nothing written.
bool registerFirstAdministrator(const AppDir& dir, const QString& name, const QString& password,
                                const QString& confirmation, Messages& messages) {
    if (name.trimmed().isEmpty()) {
        messages.show(QStringLiteral("操作员不能为空！！！"), BoxKind::Notice);
        return false;
    }
    if (password.trimmed().isEmpty()) {
        messages.show(QStringLiteral("密码不能为空！！！"), BoxKind::Notice);
        return false;
    }
    // Compared trimmed because the hash is made from the trimmed text: "ab1 " and "ab1" agree.
    if (password.trimmed() != confirmation.trimmed()) {
        messages.show(QStringLiteral("两次密码不同!!!"), BoxKind::Notice);
        return false;
    }
    QString error;
    auto zcb = accounts::open(dir, OpenMode::Exclusive, &error);
    if (!zcb) {
        messages.show(error, BoxKind::Notice);
        return false;
    }
    // Asked again under exclusive use, since another process may have registered someone after the
    // earlier read-only look.
    if (accounts::hasOperators(*zcb)) {
        messages.show(QStringLiteral("操作员表中已有操作员，请登录。"), BoxKind::Notice);
        return false;
    }
    accounts::NewOperator op{name, password, QStringLiteral("A"), {}};
    for (int n = 1; n <= 10; ++n) op.rights[n] = true;
    if (!accounts::registerOperator(*zcb, op, &error)) {
        messages.show(error, BoxKind::Notice);
        return false;
    }
    messages.show(name.trimmed() + QStringLiteral("操作员注册成功！！！"), BoxKind::Notice);
    // The login screen that follows offers him first.
    shell::Session& g = shell::session();
    // The name is remembered only if the session works on this same folder. The operator is
    // already saved by now, so a failing saveVars() doesn't change the result.
    if (g.appDir.root() == dir.root()) {
        g.vczy = name.trimmed();
        g.saveVars(&error);
    }
    return true;
}

bool dataFolderEmpty(const AppDir& dir) {
    QString error;
    auto codes = Table::open(catalogue::pathOf(dir, QStringLiteral("kmdmku")), OpenMode::ReadOnly, &error);
    // A table that can't be opened gives false: only one that was read and has no live rows counts
    // as empty.
    return codes && codes->liveRowCount() == 0;
}

namespace {
// A static inside the function exists from its first use, so the offer can be set at any point of
// start-up.
FirstStartOffer& firstStartOffer() {
    static FirstStartOffer offer;
    return offer;
}
} // namespace

void setFirstStartOffer(FirstStartOffer offer) { firstStartOffer() = std::move(offer); }

void runFirstStartOffer(const AppDir& dir, Messages& messages) {
    // Without an offer set, this does nothing.
    if (firstStartOffer()) firstStartOffer()(dir, messages);
}

FirstStartDialog::FirstStartDialog(const AppDir& dir, QWidget* parent) : QDialog(parent), dir_(dir) {
    setObjectName(QStringLiteral("firstStart"));
    setWindowTitle(QStringLiteral("首次使用"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* intro = ui::makeLabel(
        this, "firstStartIntro",
        QStringLiteral("本系统还没有操作员。\n请登记第一位管理员：他拥有全部十项权限，可以再注册其他操作员。"));
    layout->addWidget(intro);
    layout->addSpacing(8);
    auto* grid = new QGridLayout;
    name_ = ui::makeBox(this, "adminName", 10);
    password_ = ui::makeBox(this, "adminPassword", 20, true);
    confirm_ = ui::makeBox(this, "adminConfirm", 20, true);
    ui::addRow(grid, ui::makeLabel(this, "adminNameLabel", QStringLiteral("管理员")), name_);
    ui::addRow(grid, ui::makeLabel(this, "adminPasswordLabel", QStringLiteral("密码")), password_);
    ui::addRow(grid, ui::makeLabel(this, "adminConfirmLabel", QStringLiteral("确认密码")), confirm_);
    layout->addLayout(grid);
    // The confirmation box is left out so that Enter there goes to the default button, 确定.
    for (QLineEdit* b : {name_, password_}) ui::enterMovesOn(b);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    // Calls tryRegister() rather than accept(), so the dialog stays open when registration fails.
    connect(ok, &QPushButton::clicked, this, [this] { tryRegister(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FirstStartDialog::tryRegister() {
    if (registerFirstAdministrator(dir_, name_->text(), password_->text(), confirm_->text(), ui::messages())) {
        accept();
        return;
    }
    // The typed text is kept. The cursor goes to the name if that is blank, otherwise to the
    // password, whatever the cause was.
    if (name_->text().trimmed().isEmpty())
        ui::sendFocus(name_);
    else
        ui::sendFocus(password_);
}

// `run` shows the dialog and returns its result code, so the caller decides how it is run. Each
// round makes a new dialog with empty boxes and reads the table again; if an operator has appeared
// meanwhile, the loop ends with true. False means the user declined to try again.
bool obtainFirstAdministrator(const AppDir& dir, QWidget* parent, const std::function<int(FirstStartDialog&)>& run) {
    while (needsFirstAdministrator(dir)) {
        FirstStartDialog first(dir, parent);
        if (run(first) == QDialog::Accepted) return true;
        if (ui::say(QStringLiteral("本程序必须先注册一名系统管理员才能使用，重新注册吗？"), BoxKind::YesNoDefaultNo) !=
            Answer::Yes)
            return false;
    }
    return true;
}

} // namespace tess::shell
