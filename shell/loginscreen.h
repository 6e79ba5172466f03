// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The login screen: choose an operator, type the password; a match opens the pads the
// operator's rights grant. It does not lock the menu and start-up does not wait for it.

#include "store/appdir.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace tess::shell {

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(const AppDir& dir, QWidget* parent = nullptr);

    QComboBox* operatorList() const { return list_; }
    QLineEdit* passwordBox() const { return password_; }
    // Shows it centred over its parent (or the screen) and gives the list the cursor.
    void open();

signals:
    // After a match: the gate flags are set and the saved variables saved.
    void loggedIn(const QString& name);
    // The screen closed, logged in or not.
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void listEntered();
    void listLeft();
    void passwordEntered();
    void passwordLeft();

    AppDir dir_;
    QComboBox* list_;
    QLineEdit* password_;
    bool found_ = false;
    bool done_ = false;
    bool choseInPopup_ = false; // the entry was chosen in the drop-down, not browsed to
};

} // namespace tess::shell
