// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen frame: every screen opened from the menu is a Screen.
//
// Constructing a Screen locks the whole menu (before any control of the subclass exists);
// closeScreen() gives the operator's rights back, closes the screen's tables and deletes
// the screen. Screens are created with new and own themselves:
//
//     auto* s = new MaterialCodesScreen;   // locks the menu
//     s->open();                           // shows it centred in the host
//
// The window has no close, minimise or maximise control; a screen leaves only through its
// own ways out, so the rights are always given back.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDialog;

namespace tess::ui {

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(const QString& caption, QWidget* parent = nullptr);
    ~Screen() override;

    // The main window's MDI area that screens open in; without one (tests, shots) a
    // screen shows as a top-level window.
    static void setHost(QMdiArea* area);
    static QMdiArea* host();

    // Shows the screen centred in the host (or on its own) and gives it the focus.
    void open();
    // The sub-window the screen sits in, nullptr when shown on its own.
    QMdiSubWindow* subWindow() const { return sub_; }
    bool isClosing() const { return closing_; }
    // Esc anywhere in the screen closes it (a screen whose boxes do not take Esc themselves).
    void setClosesOnEscape(bool on) { closesOnEscape_ = on; }

public slots:
    // Gives back the rights, runs closeTables(), emits closed() and deletes the screen.
    void closeScreen();

signals:
    void closed();

protected:
    // Closes (and, where the screen says so, empties) the tables the screen opened.
    virtual void closeTables() {}
    // The close box is not there, but the window manager or a shortcut may still try.
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // Shown the first time: every button gets its Alt+letter, Ctrl+Tab leaves grids.
    void showEvent(QShowEvent* e) override;
    // Enter on a focused button presses it, as Space does: clerks work by keyboard.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void fitWidth(const QSize& room);
    QPointer<QMdiSubWindow> sub_;
    bool closing_ = false;
    bool closesOnEscape_ = false;
};

// Opens a window over a screen (a pick list, a quick-add): it is deleted when it closes,
// and once it has gone the screen is active again and `back` runs to put the cursor where
// the work goes on.
void openOver(QDialog* window, QWidget* screen, std::function<void()> back);

} // namespace tess::ui
