// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the twelve-pad menu gated by a1 … a11, the MDI area the screens open in
// (with the background picture), and no way out but the exit pad.

#include "shell/menu.h"
#include "store/appdir.h"

#include <QHash>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QMenu;

namespace tess::shell {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const AppDir& dir, QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* area() const { return area_; }
    // The pad's action on the menu bar (1 … 12) and its drop-down (nullptr for the exit pad).
    QAction* pad(int number) const;
    QMenu* padMenu(int number) const;
    // The action of a bar by id.
    QAction* bar(const QString& id) const;
    // Captions of the pads that can be opened now (after looking at the flags).
    QStringList usablePads();

    // Looks at the gate flags and enables the pads accordingly.
    void refreshGates();

    // The background picture found for this folder (empty when none).
    const QString& backgroundFile() const { return background_; }
    static QString findBackground(const AppDir& dir);

signals:
    // The exit pad was chosen.
    void exitChosen();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildMenu();
    // `place`: the bar's place in its list (its key); `gate`: the gate flag of its pad.
    void fill(QMenu* menu, const BarDef& bar, int place, int gate);

    AppDir dir_;
    QMdiArea* area_ = nullptr;
    QString background_;
    QHash<int, QAction*> pads_;
    QHash<int, QMenu*> menus_;
    QHash<QString, QAction*> bars_;
    bool quitting_ = false;
};

// The program's icon, drawn at the usual sizes.
QIcon appIcon();

} // namespace tess::shell
