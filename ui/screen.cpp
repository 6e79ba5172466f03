// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/screen.h"

#include "ui/keys.h"
#include "ui/placement.h"

#include "ui/sessionhooks.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>

namespace tess::ui {

namespace {
QPointer<QMdiArea> g_host;
constexpr Qt::WindowFlags kFrameFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
} // namespace

Screen::Screen(const QString& caption, QWidget* parent) : QWidget(parent) {
    // Lock before the subclass builds a single control.
    if (sessionHooks().lockMenu) sessionHooks().lockMenu();
    setObjectName(QStringLiteral("screen"));
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Screen::~Screen() = default;

void Screen::setHost(QMdiArea* area) { g_host = area; }
QMdiArea* Screen::host() { return g_host; }

void Screen::fitWidth(const QSize& room) {
    // Wide enough for its grids (their size hints hold every column), within the room the
    // desktop leaves; never narrower than the screen made itself.
    const int want = std::min(sizeHint().width(), room.width());
    if (want > width()) resize(want, height());
    if (height() > room.height()) resize(width(), std::max(room.height(), minimumSizeHint().height()));
}

void Screen::open() {
    // A screen that set its own size keeps it; others take their layout's size.
    if (!testAttribute(Qt::WA_Resized)) adjustSize();
    if (QMdiArea* area = g_host) {
        sub_ = area->addSubWindow(this, kFrameFlags);
        sub_->setObjectName(QStringLiteral("screenWindow"));
        sub_->setWindowTitle(windowTitle());
        sub_->setSystemMenu(nullptr);
        sub_->installEventFilter(this);
        const QSize frame = sub_->size() - sub_->contentsRect().size();
        const QSize room = area->viewport()->size();
        fitWidth(room - frame);
        sub_->resize(sub_->sizeHint().expandedTo(size() + frame).boundedTo(room));
        const QSize s = sub_->size();
        sub_->move(std::max(0, (room.width() - s.width()) / 2), std::max(0, (room.height() - s.height()) / 2));
        sub_->show();
        area->setActiveSubWindow(sub_);
    } else {
        setWindowFlags(Qt::Window | kFrameFlags);
        // The desktop less a window manager's frame.
        if (QScreen* s = QGuiApplication::primaryScreen()) fitWidth(s->availableGeometry().size() - QSize(16, 48));
        centreOverParent(this);
        show();
        activateWindow();
    }
    raise();
    // The cursor starts where the screen says (its focus proxy), not on the first button made.
    if (QWidget* first = focusProxy()) first->setFocus(Qt::OtherFocusReason);
}

void Screen::closeScreen() {
    if (closing_) return;
    closing_ = true;
    if (sessionHooks().giveBackMenu) sessionHooks().giveBackMenu();
    closeTables();
    emit closed();
    if (sub_) {
        sub_->removeEventFilter(this);
        sub_->hide();
        sub_->deleteLater(); // takes the screen with it
    } else {
        hide();
        deleteLater();
    }
}

void Screen::closeEvent(QCloseEvent* e) {
    if (closing_)
        e->accept();
    else
        e->ignore();
}

void Screen::keyPressEvent(QKeyEvent* e) {
    if (closesOnEscape_ && e->key() == Qt::Key_Escape) {
        e->accept();
        closeScreen();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        auto* b = qobject_cast<QAbstractButton*>(focusWidget());
        if (b && b->isEnabled() && b->isVisible() && isAncestorOf(b)) {
            b->click();
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void Screen::showEvent(QShowEvent* e) {
    keyboardReach(this);
    QWidget::showEvent(e);
}

bool Screen::eventFilter(QObject* o, QEvent* e) {
    if (o == sub_ && e->type() == QEvent::Close && !closing_) {
        e->ignore();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void openOver(QDialog* window, QWidget* screen, std::function<void()> back) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> s(screen);
    QObject::connect(window, &QObject::destroyed, screen, [s, back = std::move(back)] {
        QTimer::singleShot(0, s, [s, back] {
            if (!s) return;
            s->activateWindow();
            if (back) back();
        });
    });
    window->open();
}

} // namespace tess::ui
