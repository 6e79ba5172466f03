// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/operatorscreens.h"

#include "ui/formkit.h"
#include "ui/focus.h"
#include "ui/messageboxes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tess::shell {

namespace {

// A screen whose table cannot be had says why and closes again at once.
void closeSoon(ui::Screen* s) {
    // The zero timer fires from the event loop, after the running code has returned, so a
    // constructor may call this and still finish before closeScreen() runs. Passing s as the
    // context drops the call if the screen is destroyed first.
    QTimer::singleShot(0, s, [s] { s->closeScreen(); });
}

} // namespace

// Position n - 1 holds the caption of right n, so "输入料单" is right 1 and "操作管理" right 10.
// RegistrationScreen reads exactly ten entries by index and stores each tick under its right
// number, so reordering this list would put a caption on a different right.
QStringList rightCaptions() {
    return {QStringLiteral("输入料单"), QStringLiteral("帐务处理"), QStringLiteral("查询处理"),
            QStringLiteral("系统设置"), QStringLiteral("打印报表"), QStringLiteral("货款结算"),
            QStringLiteral("材差分析"), QStringLiteral("计划管理"), QStringLiteral("数据管理"),
            QStringLiteral("操作管理")};
}

// ---------------------------------------------------------------- password change

PasswordScreen::PasswordScreen(const AppDir& dir, QWidget* parent)
    : ui::Screen(QStringLiteral("修改密码"), parent), dir_(dir) {
    // The checks hang on focus: entering a box checks what was typed in the one before it, and
    // leaving the last box does the change. No table is kept in the screen; each step opens its
    // own and releases it on return, so rows are looked up afresh and only found_ and matched_
    // carry over.
    setObjectName(QStringLiteral("passwordScreen"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(28, 20, 28, 22);
    grid->setHorizontalSpacing(10);
    name_ = ui::makeBox(this, "nameBox", 10);
    old_ = ui::makeBox(this, "oldPasswordBox", 20, true);
    new_ = ui::makeBox(this, "newPasswordBox", 20, true);
    confirm_ = ui::makeBox(this, "confirmBox", 20, true);
    name_->setMinimumWidth(200);
    ui::addRow(grid, ui::makeLabel(this, "nameLabel", QStringLiteral("操 作 员")), name_);
    ui::addRow(grid, ui::makeLabel(this, "oldPasswordLabel", QStringLiteral("原 密 码")), old_);
    ui::addRow(grid, ui::makeLabel(this, "newPasswordLabel", QStringLiteral("新 密 码")), new_);
    ui::addRow(grid, ui::makeLabel(this, "confirmLabel", QStringLiteral("确认密码")), confirm_);
    setFocusProxy(name_);

    // Escape closes from whichever box has the focus. When that is the confirm box, its leave
    // handler may still run, which is why confirmLeft() first asks isClosing().
    for (QLineEdit* b : {name_, old_, new_, confirm_}) {
        ui::enterMovesOn(b);
        ui::onEscape(b, [this] { closeScreen(); });
    }
    ui::onEnter(old_, [this] { oldEntered(); });
    ui::onEnter(new_, [this] { newEntered(); });
    ui::onLeave(confirm_, [this] { confirmLeft(); });
}

// Runs when the cursor reaches the old password box and looks up the name typed before it. A table
// that cannot be opened counts as not found, but its own error is shown instead of the message
// about the operator.
void PasswordScreen::oldEntered() {
    QString error;
    auto zcb = accounts::open(dir_, OpenMode::ReadOnly, &error);
    found_ = zcb && accounts::findOperator(*zcb, name_->text()) >= 0;
    if (!found_) {
        ui::say(zcb ? QStringLiteral("非法操作员！！！") : error);
        ui::sendFocus(name_);
    }
}

void PasswordScreen::newEntered() {
    // Cleared first so that a match from an earlier visit cannot outlast a changed name or
    // password.
    matched_ = false;
    QString error;
    auto zcb = accounts::open(dir_, OpenMode::ReadOnly, &error);
    const int row = zcb ? accounts::findOperator(*zcb, name_->text()) : -1;
    // The order of the tests matters: row is -1 both for an unknown name and for a table that did
    // not open, and row >= 0 must hold before zcb is dereferenced for the stored password.
    matched_ = found_ && row >= 0 && accounts::passwordMatches(accounts::storedPassword(*zcb, row), old_->text());
    if (!matched_) {
        ui::say(QStringLiteral("密码错误！！！"));
        ui::sendFocus(old_);
    }
}

// The last step, run when the cursor leaves the confirm box. It writes only when both new entries
// agree and the two earlier checks passed; whatever the outcome, the screen closes, so another try
// means opening it again.
void PasswordScreen::confirmLeft() {
    if (isClosing()) return;
    // Both entries are compared without surrounding spaces, and the trimmed text is what gets
    // stored: " abc" and "abc " agree and the password becomes "abc". An entry of spaces alone
    // counts as empty and is refused with the same message as a mismatch.
    const QString a = new_->text().trimmed();
    const QString b = confirm_->text().trimmed();
    if (a.isEmpty() || b.isEmpty() || a != b) {
        ui::say(QStringLiteral("两次密码不同!!!"));
    } else if (found_ && matched_) {
        QString error;
        // Opened for writing only now; the earlier checks used read-only tables. The row has to be
        // found again because those tables are gone.
        auto zcb = accounts::open(dir_, OpenMode::Shared, &error);
        const int row = zcb ? accounts::findOperator(*zcb, name_->text()) : -1;
        // The boxes may have been changed since the checks: write only what still matches.
        if (row >= 0 && accounts::passwordMatches(accounts::storedPassword(*zcb, row), old_->text())) {
            if (accounts::changePassword(*zcb, row, a, &error))
                ui::say(QStringLiteral("密码修改成功！！！"));
            else
                ui::say(error);
        } else if (!zcb) {
            // Reached only when the table did not open. If the row or the old password no longer
            // matches, nothing is written and nothing is said.
            ui::say(error);
        }
    }
    closeScreen();
}

// ---------------------------------------------------------------- registration

RegistrationScreen::RegistrationScreen(const AppDir& dir, QWidget* parent)
    : ui::Screen(QStringLiteral("操作员注册"), parent) {
    setObjectName(QStringLiteral("registrationScreen"));
    QString error;
    // Held exclusively from here until closeTables() resets it, so adminRow_ can be kept from one
    // step to the next. The boxes are built even if the open failed, because the screen still
    // exists until closeSoon() takes effect; hence the zcb_ test at the head of the handlers.
    zcb_ = accounts::open(dir, OpenMode::Exclusive, &error);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    adminName_ = ui::makeBox(this, "adminNameBox", 10);
    adminPassword_ = ui::makeBox(this, "adminPasswordBox", 20, true);
    newName_ = ui::makeBox(this, "newNameBox", 10);
    newPassword_ = ui::makeBox(this, "newPasswordBox", 20, true);
    level_ = ui::makeBox(this, "levelBox", 1);
    adminName_->setMinimumWidth(200);
    ui::addRow(grid, ui::makeLabel(this, "adminNameLabel", QStringLiteral("管理员")), adminName_);
    ui::addRow(grid, ui::makeLabel(this, "adminPasswordLabel", QStringLiteral("密码")), adminPassword_);
    ui::addRow(grid, ui::makeLabel(this, "newNameLabel", QStringLiteral("新操作员")), newName_);
    ui::addRow(grid, ui::makeLabel(this, "newPasswordLabel", QStringLiteral("密码")), newPassword_);
    ui::addRow(grid, ui::makeLabel(this, "levelLabel", QStringLiteral("级别")), level_);
    layout->addLayout(grid);

    auto* ticks = new QGridLayout;
    const QStringList captions = rightCaptions();
    // n is the right's number, as in NewOperator::rights, so slot 0 of rights_ stays null and must
    // not be dereferenced. The ticks fill two rows of five: n = 7 gives row 6 / 5 = 1 and column 6
    // % 5 = 1, with its caption at index 6.
    for (int n = 1; n <= 10; ++n) {
        auto* c = new QCheckBox(captions[n - 1], this);
        c->setObjectName(QStringLiteral("right%1").arg(n));
        ticks->addWidget(c, (n - 1) / 5, (n - 1) % 5);
        rights_[std::size_t(n)] = c;
    }
    layout->addSpacing(6);
    layout->addLayout(ticks);
    finish_ = new QPushButton(QStringLiteral("结束"), this);
    finish_->setObjectName(QStringLiteral("finishButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(finish_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFocusProxy(adminName_);

    // Each onEnter handler below belongs to one box but judges the box before it, so the handlers
    // depend on this order of the boxes. A failed check sends the cursor back to the box at fault.
    for (QLineEdit* b : {adminName_, adminPassword_, newName_, newPassword_, level_}) ui::enterMovesOn(b);
    ui::onEnter(adminPassword_, [this] { adminPasswordEntered(); });
    ui::onEnter(newName_, [this] { newNameEntered(); });
    ui::onEnter(newPassword_, [this] { newPasswordEntered(); });
    ui::onEnter(level_, [this] { levelEntered(); });
    connect(finish_, &QPushButton::clicked, this, [this] { finish(); });

    if (!zcb_) {
        ui::say(error);
        closeSoon(this);
    }
}

// Looks up the administrator's name once the cursor reaches the password box. Whether that
// operator is an administrator is not asked here but in newNameEntered(), after the password has
// been compared.
void RegistrationScreen::adminPasswordEntered() {
    if (!zcb_ || isClosing()) return;
    if (sentBack_) {
        // Back after a wrong password: the name box stays open for a correction.
        sentBack_ = false;
        return;
    }
    adminRow_ = accounts::findOperator(*zcb_, adminName_->text());
    if (adminRow_ < 0) {
        ui::say(QStringLiteral("非法操作员！！！"));
        ui::sendFocus(adminName_);
        return;
    }
    // With the name box disabled, the name on display stays the one adminRow_ was found for while
    // the password is typed.
    adminName_->setEnabled(false);
}

void RegistrationScreen::newNameEntered() {
    if (!zcb_ || isClosing()) return;
    // A row of -1 counts as a mismatch, and the short circuit keeps it from being used to read a
    // stored password.
    matched_ =
        adminRow_ >= 0 && accounts::passwordMatches(accounts::storedPassword(*zcb_, adminRow_), adminPassword_->text());
    if (!matched_) {
        ui::say(QStringLiteral("密码错误！！！"));
        // The name box is reopened because the name may be the wrong part. The flag has to be set
        // before the focus moves: adminPasswordEntered() runs on arrival and would otherwise find
        // the same name and disable the box again.
        adminName_->setEnabled(true);
        sentBack_ = true;
        ui::sendFocus(adminPassword_);
    } else {
        // The accepted password is fixed like the name, and finish() compares this same text
        // again.
        adminPassword_->setEnabled(false);
    }
    // Matched or not, only an administrator may go on.
    if (adminRow_ < 0 || !accounts::isAdministrator(*zcb_, adminRow_)) {
        ui::say(QStringLiteral("你无权进行此操作！！！"));
        closeScreen();
    }
}

// Refuses an empty or existing name before a password is typed for it. The lookup uses the trimmed
// name, so an existing name with spaces around it is also caught, while the message shows the text
// as typed.
void RegistrationScreen::newPasswordEntered() {
    if (!zcb_ || isClosing()) return;
    const QString name = newName_->text().trimmed();
    if (name.isEmpty()) {
        ui::say(QStringLiteral("操作员不能为空！！！"));
        ui::sendFocus(newName_);
    } else if (accounts::findOperator(*zcb_, name) >= 0) {
        ui::say(newName_->text() + QStringLiteral("已存在"));
        ui::sendFocus(newName_);
    }
}

// Checks the new password on arrival at the level box. Spaces alone count as empty. The level
// itself gets no check in this screen and goes to registerOperator() as typed.
void RegistrationScreen::levelEntered() {
    if (!zcb_ || isClosing()) return;
    if (newPassword_->text().trimmed().isEmpty()) {
        ui::say(QStringLiteral("密码不能为空！！！"));
        ui::sendFocus(newPassword_);
    }
}

void RegistrationScreen::finish() {
    if (isClosing()) return;
    // The button can be clicked without passing through the boxes in order, so nothing is taken as
    // checked: a click straight after filling in the administrator finds matched_ still false and
    // registers nothing. zcb_ and adminRow_ come first because the later terms use them.
    const bool adminOk = zcb_ && adminRow_ >= 0 && matched_ && accounts::isAdministrator(*zcb_, adminRow_) &&
                         accounts::passwordMatches(accounts::storedPassword(*zcb_, adminRow_), adminPassword_->text());
    const QString typed = newName_->text();
    bool done = false;
    if (adminOk && !typed.trimmed().isEmpty() && !newPassword_->text().trimmed().isEmpty()) {
        // Name, password and level are handed over untrimmed; trimming above serves only to detect
        // empty entries. The rights start out all false and are then filled by right number, 1 to
        // 10.
        accounts::NewOperator op{typed, newPassword_->text(), level_->text(), {}};
        for (int n = 1; n <= 10; ++n) op.rights[std::size_t(n)] = rights_[std::size_t(n)]->isChecked();
        QString error;
        done = accounts::registerOperator(*zcb_, op, &error);
        if (!done) ui::say(error);
    }
    // This closing message appears in every case. When registerOperator() itself failed, its
    // reason has already been shown, so the clerk sees two boxes.
    ui::say(typed + (done ? QStringLiteral("操作员注册成功！！！") : QStringLiteral("操作员注册失败！！！")));
    closeScreen();
}

// ---------------------------------------------------------------- deletion

DeletionScreen::DeletionScreen(const AppDir& dir, QWidget* parent) : ui::Screen(QStringLiteral("删除操作员"), parent) {
    setObjectName(QStringLiteral("deletionScreen"));
    QString error;
    // Kept open exclusively until closeTables(), so the row found for the administrator can be
    // compared again in targetLeft().
    zcb_ = accounts::open(dir, OpenMode::Exclusive, &error);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 18);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    adminName_ = ui::makeBox(this, "adminNameBox", 10);
    adminPassword_ = ui::makeBox(this, "adminPasswordBox", 20, true);
    target_ = ui::makeBox(this, "targetBox", 10);
    adminName_->setMinimumWidth(200);
    ui::addRow(grid, ui::makeLabel(this, "adminNameLabel", QStringLiteral("管理员")), adminName_);
    ui::addRow(grid, ui::makeLabel(this, "adminPasswordLabel", QStringLiteral("密  码")), adminPassword_);
    ui::addRow(grid, ui::makeLabel(this, "targetLabel", QStringLiteral("删除操作员")), target_);
    layout->addLayout(grid);
    auto* hint = ui::makeLabel(this, "escHint", QStringLiteral("按　ESC　键退出！！！"));
    hint->setAlignment(Qt::AlignCenter);
    layout->addSpacing(8);
    layout->addWidget(hint);
    setFocusProxy(adminName_);

    // Unlike the registration screen, this one has no button: Escape leaves it from any box, and
    // leaving the target box carries out the deletion.
    for (QLineEdit* b : {adminName_, adminPassword_, target_}) {
        ui::enterMovesOn(b);
        ui::onEscape(b, [this] { closeScreen(); });
    }
    ui::onEnter(adminPassword_, [this] { passwordEntered(); });
    ui::onEnter(target_, [this] { targetEntered(); });
    ui::onLeave(target_, [this] { targetLeft(); });

    if (!zcb_) {
        ui::say(error);
        closeSoon(this);
    }
}

// Runs on arrival at the password box. An unknown name and an operator who is no administrator get
// the same message.
void DeletionScreen::passwordEntered() {
    if (!zcb_ || isClosing()) return;
    adminRow_ = accounts::findOperator(*zcb_, adminName_->text());
    if (adminRow_ < 0 || !accounts::isAdministrator(*zcb_, adminRow_)) {
        // Forgets the row of an operator who exists but is no administrator; the later steps test
        // only adminRow_ >= 0 and would otherwise accept it.
        adminRow_ = -1;
        ui::say(QStringLiteral("非法管理员！！！"));
        ui::sendFocus(adminName_);
    }
}

// Compares the password on arrival at the target box. After a mismatch the cursor goes back, which
// makes the target box lose the focus and brings targetLeft() into play with matched_ false.
void DeletionScreen::targetEntered() {
    if (!zcb_ || isClosing()) return;
    matched_ =
        adminRow_ >= 0 && accounts::passwordMatches(accounts::storedPassword(*zcb_, adminRow_), adminPassword_->text());
    if (!matched_) {
        ui::say(QStringLiteral("密码错误！！！"));
        ui::sendFocus(adminPassword_);
    }
}

void DeletionScreen::targetLeft() {
    if (!zcb_ || isClosing()) return;
    // The administrator's name and password must still be what was checked.
    const bool passed = adminRow_ >= 0 && matched_ && accounts::findOperator(*zcb_, adminName_->text()) == adminRow_ &&
                        accounts::passwordMatches(accounts::storedPassword(*zcb_, adminRow_), adminPassword_->text());
    // Leaves the screen open and silent: this is the path taken when the cursor is merely sent
    // back to the password box or moved back for a correction.
    if (!passed) return;
    const QString typed = target_->text().trimmed();
    // Both names are trimmed before comparing, so spaces around the administrator's own name do
    // not get past this test.
    if (typed == adminName_->text().trimmed()) {
        ui::say(QStringLiteral("管理员不能删除自己,删除失败！"));
    } else {
        const int row = accounts::findOperator(*zcb_, typed);
        QString error;
        if (row < 0)
            ui::say(QStringLiteral("操作员") + typed + QStringLiteral("不存在！"));
        else if (accounts::removeOperator(*zcb_, row, &error))
            ui::say(QStringLiteral("操作员") + typed + QStringLiteral("注销成功！"));
        else
            ui::say(error);
    }
    // Once the administrator has passed, one attempt ends the screen, whether the operator was
    // deleted, unknown or refused.
    closeScreen();
}

} // namespace tess::shell
