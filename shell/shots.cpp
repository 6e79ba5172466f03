// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shots.h"

#include "platform/help/helpviewer.h"
#include "shell/aboutbox.h"
#include "shell/firststart.h"
#include "shell/help.h"
#include "shell/loginscreen.h"
#include "shell/mainwindow.h"
#include "shell/session.h"
#include "ui/keys.h"

#include <QMenu>

namespace tess::shell {

namespace {
// Keeps a list of named shots, each with a function that brings the program into a certain state
// and returns the widget to show. registerShellShots() adds the shell's own: the main window, the
// pad menus with their nested lists, login, first start, the about box and help. The functions run
// later and work on the shared session, so each one that depends on the gate flags sets them
// itself before refreshing the window.
std::vector<Shot>& registry() {
    static std::vector<Shot> r;
    return r;
}

// Grants every right, so the gates of pads 1 to 10 open. Slot 0 is filled too, but grant() reads
// only 1 to 10.
void grantAll() {
    std::array<bool, 11> all{};
    all.fill(true);
    shell::session().grant(all);
}
} // namespace

// A name is unique: registering it again replaces the earlier shot in its place, so the order of
// the list does not change.
void registerShot(Shot shot) {
    for (auto& s : registry())
        if (s.name == shot.name) {
            s = std::move(shot);
            return;
        }
    registry().push_back(std::move(shot));
}

const std::vector<Shot>& shots() { return registry(); }

void registerShellShots() {
    registerShot({QStringLiteral("main-window"),
                  [](ShotContext& c) -> QWidget* {
                      // The flags must be set before refreshGates(), which brings the window in
                      // line with them.
                      shell::session().lockForLogin();
                      c.main->refreshGates();
                      return c.main;
                  },
                  true});
    registerShot({QStringLiteral("main-window-ready"),
                  [](ShotContext& c) -> QWidget* {
                      grantAll();
                      c.main->refreshGates();
                      return c.main;
                  },
                  true});
    for (int n = 1; n <= 11; ++n) {
        // The number is padded to two digits: n = 3 gives "menu-pad03".
        registerShot({QStringLiteral("menu-pad%1").arg(n, 2, 10, QLatin1Char('0')),
                      [n](ShotContext& c) -> QWidget* {
                          grantAll();
                          c.main->refreshGates();
                          QMenu* m = c.main->padMenu(n);
                          // The menu is not popped up here, so the signal is emitted by hand to
                          // run whatever is connected to it for preparing the entries.
                          emit m->aboutToShow();
                          return m;
                      },
                      true});
        // The nested lists of the pad.
        int k = 0;
        for (const PadDef& p : mainMenu()) {
            if (p.number != n) continue;
            for (const BarDef& b : p.bars) {
                if (b.children.empty()) continue;
                // Counts only bars with children, so a pad with a plain bar, a list, a plain bar
                // and a list yields list1 and list2.
                ++k;
                // Copied because the function below runs after this loop has ended; the list is
                // then found by its caption instead of its position.
                const QString caption = b.caption;
                registerShot({QStringLiteral("menu-pad%1-list%2").arg(n, 2, 10, QLatin1Char('0')).arg(k),
                              [n, caption](ShotContext& c) -> QWidget* {
                                  for (QAction* a : c.main->padMenu(n)->actions())
                                      if (a->menu() && ui::plainCaption(a->text()) == caption) {
                                          emit a->menu()->aboutToShow();
                                          return a->menu();
                                      }
                                  // No entry of the pad has this caption and a submenu, so there
                                  // is nothing to show.
                                  return nullptr;
                              },
                              true});
            }
        }
    }
    registerShot({QStringLiteral("login"), [](ShotContext& c) -> QWidget* {
                      shell::session().lockForLogin();
                      auto* l = new LoginScreen(c.dir, c.main);
                      l->open();
                      return l;
                  }});
    registerShot({QStringLiteral("first-start"), [](ShotContext& c) -> QWidget* {
                      auto* d = new FirstStartDialog(c.dir, c.main);
                      // The dialog is created with new and shown without blocking; this attribute
                      // makes Qt delete it when it is closed.
                      d->setAttribute(Qt::WA_DeleteOnClose);
                      d->show();
                      return d;
                  }});
    registerShot({QStringLiteral("about"), [](ShotContext& c) -> QWidget* {
                      auto* a = new AboutBox(c.main);
                      a->open();
                      return a;
                  }});
    registerShot({QStringLiteral("help-viewer"), [](ShotContext& c) -> QWidget* {
                      QString path = helpFile(c.dir);
                      // The help file found for the application folder comes first, the bundled
                      // one is the fallback. If the chosen file cannot be opened, there is no
                      // widget and the error is not shown.
                      if (path.isEmpty()) path = bundledHelpFile();
                      QString error;
                      auto file = help::ChmFile::open(path, &error);
                      if (!file) return nullptr;
                      auto* v = new help::HelpViewer(std::move(file), c.main);
                      // With a parent the viewer would be embedded in the main window; the flag
                      // makes it a window of its own while the parent still owns it.
                      v->setWindowFlag(Qt::Window);
                      v->show();
                      return v;
                  }});
}

} // namespace tess::shell
