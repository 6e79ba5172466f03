// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first start of an empty application folder: there is no built-in account, so the
// first administrator is registered here (all ten rights, level "A"); then what the program
// registered for it runs (the offer of the demo data set for an empty data folder).

#include "store/appdir.h"
#include "store/messages.h"

#include <QDialog>

#include <functional>

class QLineEdit;

namespace tess::shell {

// The operator table holds no operator yet (a missing table counts as empty).
bool needsFirstAdministrator(const AppDir& dir);
// Registers the first administrator after the checks of registration: name and password
// not empty, the password typed twice alike. Refused when an operator exists already.
bool registerFirstAdministrator(const AppDir& dir, const QString& name, const QString& password,
                                const QString& confirmation, Messages& messages);
// No material code exists yet: nothing would be lost by the demo data set.
bool dataFolderEmpty(const AppDir& dir);
// What follows the first administrator's registration. The demo data set lies above every
// subsystem's logic, so its offer is registered from above (demo/screens) rather than called
// from here; with none registered nothing follows.
using FirstStartOffer = std::function<void(const AppDir&, Messages&)>;
void setFirstStartOffer(FirstStartOffer offer);
void runFirstStartOffer(const AppDir& dir, Messages& messages);

class FirstStartDialog;
// While the folder has no operator: shows the first-administrator dialog (through `run`,
// which returns the dialog's result); when it is cancelled, asks whether to try again. False
// when the user gives up: nobody could log in, so the program closes.
bool obtainFirstAdministrator(const AppDir& dir, QWidget* parent, const std::function<int(FirstStartDialog&)>& run);

class FirstStartDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstStartDialog(const AppDir& dir, QWidget* parent = nullptr);

    QLineEdit* nameBox() const { return name_; }
    QLineEdit* passwordBox() const { return password_; }
    QLineEdit* confirmBox() const { return confirm_; }

private:
    void tryRegister();

    AppDir dir_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* confirm_;
};

} // namespace tess::shell
