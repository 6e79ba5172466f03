// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "修改单位名称": the organisation's name, kept in vdwmc.

#include "ui/screen.h"

class QLineEdit;

namespace tess::shell {

class OrgNameScreen : public ui::Screen {
    Q_OBJECT
public:
    explicit OrgNameScreen(QWidget* parent = nullptr);
    QLineEdit* oldName() const { return old_; }
    QLineEdit* newName() const { return new_; }

private:
    void left();

    QLineEdit* old_;
    QLineEdit* new_;
};

} // namespace tess::shell
