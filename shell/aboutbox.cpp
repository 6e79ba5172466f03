// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/aboutbox.h"
#include "ui/placement.h"

#include "shell/mainwindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tess::shell {

// Shows a small non-blocking window with the application icon beside fixed lines of text, closed
// by the first key or mouse press. lines() supplies the strings, the constructor turns each into a
// label, and open() sizes, places and shows the result. The three event handlers do nothing but
// close the window.
QStringList AboutBox::lines() {
    return {QStringLiteral("Tessaline V" TESS_VERSION),
            QStringLiteral("施工单位材料部门的单机材料核算程序"),
            QStringLiteral("材料、队伍、供应商编号；收支料单；月末登帐与队伍汇总"),
            QStringLiteral("查询、打印与导出；货款、材差、计划与数据管理"),
            QStringLiteral("数据保存为 dBase 格式的表，每年每月各有文件"),
            QStringLiteral("版权所有 © 2026–2027 Tessaline 开发者"),
            QStringLiteral("自由软件，按 GPL-3.0-or-later 发布：GNU 通用公共许可证第 3 版"),
            QStringLiteral("或（由您选择）任何更新的版本；不提供任何担保"),
            QStringLiteral("单击或按任意键关闭")};
}

AboutBox::AboutBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("作者简介"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // close() also deletes the object, so create it with new and keep no pointer to it past the
    // next input. The deletion is deferred to the event loop, so the handlers can still return
    // normally.
    setAttribute(Qt::WA_DeleteOnClose);
    // A plain QWidget takes no keyboard focus by default; without this the key handler would get
    // no keys.
    setFocusPolicy(Qt::StrongFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 28, 20);
    row->setSpacing(20);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(appIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    const QStringList ls = lines();
    for (int i = 0; i < ls.size(); ++i) {
        auto* l = new QLabel(ls[i], this);
        l->setObjectName(QStringLiteral("aboutLine%1").arg(i + 1));
        l->setFocusPolicy(Qt::NoFocus);
        // The lines pass clicks on to the window, which closes.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Position picks the style: the first string becomes the heading (10 pt grows to 15 pt),
        // the last the grey hint. Keep that order in lines().
        if (i == 0) {
            QFont f = l->font();
            f.setPointSizeF(f.pointSizeF() * 1.5);
            f.setBold(true);
            l->setFont(f);
        } else if (i == ls.size() - 1) {
            l->setStyleSheet(QStringLiteral("color: #777777"));
        }
        text->addWidget(l);
    }
    row->addLayout(text);
}

void AboutBox::open() {
    // The size must be settled first, since centring depends on it.
    adjustSize();
    ui::centreOverParent(this);
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void AboutBox::mousePressEvent(QMouseEvent* e) {
    e->accept();
    close();
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    close();
}

void AboutBox::keyPressEvent(QKeyEvent* e) {
    e->accept();
    close();
}

} // namespace tess::shell
