// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/loginscreen.h"
#include "store/fields.h"
#include "ui/placement.h"

#include "shell/accounts.h"
#include "ui/formkit.h"
#include "shell/session.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::shell {

// Logs an operator in through two steps driven by the focus. Entering the list recalls the last
// name from the session and leaving it stores the name; entering the password box looks the
// operator up and locks the list; leaving that box checks the password, grants the rights, emits
// loggedIn and closes. found_ and done_ record the finished steps, so repeated focus events do not
// run them again. The operator table is opened anew for each step rather than held while the
// screen waits.
LoginScreen::LoginScreen(const AppDir& dir, QWidget* parent) : QWidget(parent), dir_(dir) {
    setObjectName(QStringLiteral("loginScreen"));
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // close() also destroys the screen, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 24);
    auto* product = ui::makeLabel(this, "productLine", QStringLiteral("TessalineV6.0"));
    QFont f = product->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    product->setFont(f);
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);
    layout->addSpacing(12);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("operatorList"));
    list_->setEditable(true);
    list_->setInsertPolicy(QComboBox::NoInsert);
    list_->lineEdit()->setMaxLength(20);
    list_->setMinimumWidth(180);
    password_ = ui::makeBox(this, "passwordBox", 20, true);
    ui::addRow(grid, ui::makeLabel(this, "operatorLabel", QStringLiteral("操作员")), list_);
    ui::addRow(grid, ui::makeLabel(this, "passwordLabel", QStringLiteral("密  码")), password_);
    layout->addLayout(grid);

    QString error;
    // A failed open is not reported here: the list just stays empty, and passwordEntered opens the
    // table again and shows its error.
    if (auto zcb = accounts::open(dir_, OpenMode::ReadOnly, &error)) list_->addItems(accounts::operatorNames(*zcb));
    // Filling an empty combo box selects its first entry; this clears that, so no operator is
    // preselected.
    list_->setCurrentIndex(-1);

    // The list's own line edit and popup take the focus in turn; watch the combo itself.
    ui::onEnter(list_, [this] { listEntered(); });
    ui::onLeave(list_, [this] { listLeft(); });
    ui::enterMovesOn(list_);
    // Up and Down browse the operators; choosing one in the drop-down (a click, or Enter
    // there) moves on to the password box at once, as Enter and Tab in the box do.
    list_->view()->viewport()->installEventFilter(this);
    // Mouse releases arrive at the viewport but key presses at the view itself, so both need the
    // filter.
    list_->view()->installEventFilter(this);
    connect(list_, &QComboBox::activated, this, [this] {
        // Browsing with Up and Down emits activated too; without this check the first arrow key
        // would move on to the password.
        if (!choseInPopup_) return;
        choseInPopup_ = false;
        // Waits until the current event is finished, so the popup can close first. The focus is
        // then moved only if the list still has it and is not locked.
        QTimer::singleShot(0, this, [this] {
            if (list_->hasFocus() && list_->isEnabled()) password_->setFocus(Qt::TabFocusReason);
        });
    });
    ui::onEnter(password_, [this] { passwordEntered(); });
    ui::onLeave(password_, [this] { passwordLeft(); });
    // Once the list is disabled the password box is the only stop: Tab and Enter mean leaving it.
    ui::leaveOnKeys(password_, [this] { passwordLeft(); });
    adjustSize();
}

void LoginScreen::open() {
    adjustSize();
    ui::centreOverParent(this);
    show();
    raise();
    activateWindow();
    // The list has the cursor from the start, whether or not the window is active yet.
    list_->setFocus(Qt::OtherFocusReason);
    listEntered();
}

void LoginScreen::listEntered() {
    const QString last = shell::session().vczy;
    // The match is exact and case-sensitive; a remembered name that is not in the list is put in
    // as plain text.
    const int i = list_->findText(last);
    if (i >= 0)
        list_->setCurrentIndex(i);
    else
        list_->setEditText(last);
    list_->lineEdit()->selectAll();
}

void LoginScreen::listLeft() {
    shell::session().vczy = list_->currentText();
    QString error;
    if (!shell::session().saveVars(&error)) ui::say(error);
}

void LoginScreen::passwordEntered() {
    if (found_) return;
    QString error;
    auto zcb = accounts::open(dir_, OpenMode::ReadOnly, &error);
    if (!zcb) {
        ui::say(error);
        ui::sendFocus(list_);
        return;
    }
    if (accounts::findOperator(*zcb, list_->currentText()) < 0) {
        ui::say(QStringLiteral("非法操作员！！！"));
        ui::sendFocus(list_);
        return;
    }
    found_ = true;
    // From here the name cannot change, so passwordLeft checks the password against the operator
    // that was found.
    list_->setEnabled(false);
}

void LoginScreen::passwordLeft() {
    if (done_) return;
    if (!found_) {
        // Tab before an operator was found: look for one first, as entering the box does.
        passwordEntered();
        if (!found_) return;
    }
    QString error;
    auto zcb = accounts::open(dir_, OpenMode::Shared, &error);
    if (!zcb) {
        ui::say(error);
        return;
    }
    // The table was reopened, so the row is looked up again. An operator deleted in the meantime
    // gets the same message as a wrong password.
    const int row = accounts::findOperator(*zcb, list_->currentText());
    QString upgradeError;
    if (row < 0 || !accounts::checkLogin(*zcb, row, password_->text(), &upgradeError)) {
        ui::say(QStringLiteral("密码错误！！！"));
        password_->selectAll();
        ui::sendFocus(password_);
        return;
    }
    // Set before the message boxes and close() below: they can take the focus from the password
    // box, which would run this method again.
    done_ = true;
    shell::Session& g = shell::session();
    g.grant(accounts::rightsOf(*zcb, row));
    if (!g.saveVars(&error)) ui::say(error);
    if (!upgradeError.isEmpty()) ui::say(upgradeError);
    const QString name = zcb->trimmed(row, fld::操作员);
    emit loggedIn(name);
    close();
}

bool LoginScreen::eventFilter(QObject* o, QEvent* e) {
    // The filter only notes the choice and lets the event pass, so the combo box still handles it.
    if (o == list_->view()->viewport() && e->type() == QEvent::MouseButtonRelease) choseInPopup_ = true;
    if (o == list_->view() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) choseInPopup_ = true;
    }
    return QWidget::eventFilter(o, e);
}

void LoginScreen::closeEvent(QCloseEvent* e) {
    e->accept();
    emit closed();
}

} // namespace tess::shell
