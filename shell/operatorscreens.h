// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three account screens of the pad "操作管理": password change, registration of an
// operator (by an administrator) and deletion of an operator (by an administrator).

#include "shell/accounts.h"
#include "store/appdir.h"
#include "ui/screen.h"

#include <array>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tess::shell {

class PasswordScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit PasswordScreen(const AppDir& dir, QWidget* parent = nullptr);

private:
    void oldEntered();
    void newEntered();
    void confirmLeft();

    AppDir dir_;
    QLineEdit* name_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    bool found_ = false;
    bool matched_ = false;
};

class RegistrationScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit RegistrationScreen(const AppDir& dir, QWidget* parent = nullptr);

protected:
    void closeTables() override { zcb_.reset(); }

private:
    void adminPasswordEntered();
    void newNameEntered();
    void newPasswordEntered();
    void levelEntered();
    void finish();

    std::optional<Table> zcb_;
    QLineEdit* adminName_;
    QLineEdit* adminPassword_;
    QLineEdit* newName_;
    QLineEdit* newPassword_;
    QLineEdit* level_;
    std::array<QCheckBox*, 11> rights_{};
    QPushButton* finish_;
    int adminRow_ = -1;
    bool matched_ = false;
    bool sentBack_ = false; // the cursor was sent back to the password box after a mismatch
};

class DeletionScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit DeletionScreen(const AppDir& dir, QWidget* parent = nullptr);

protected:
    void closeTables() override { zcb_.reset(); }

private:
    void passwordEntered();
    void targetEntered();
    void targetLeft();

    std::optional<Table> zcb_;
    QLineEdit* adminName_;
    QLineEdit* adminPassword_;
    QLineEdit* target_;
    int adminRow_ = -1;
    bool matched_ = false;
};

// The captions of the ten rights tick boxes.
QStringList rightCaptions();

} // namespace tess::shell
