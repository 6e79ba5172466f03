// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "作者简介": a small window of product lines; any click or key closes it. It leaves the
// menu as it is.

#include <QWidget>

namespace tess::shell {

class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    static QStringList lines();
    void open();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace tess::shell
