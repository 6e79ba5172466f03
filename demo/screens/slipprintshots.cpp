// SPDX-License-Identifier: GPL-3.0-or-later
// A picture of the printed slip's preview, over a small demo folder (made once, in a temporary
// folder, so nothing is written where the pictures were asked for).

#include "demo/demo.h"
#include "demo/screens/typing.h"
#include "shell/session.h"
#include "shell/shots.h"
#include "ops/screens/operationscreen.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <memory>

namespace tess::slips {
namespace {

using demo::typeAndLeave;

// Registers the picture of the slip print preview, with the function that builds its window. The
// first call generates one month of demo data in a temporary folder, and the static pointer keeps
// that folder until the program ends. The shared session is then pointed at it, the print screen
// is opened, and year, month and slip number are typed so that the screen makes its preview. The
// session gets its earlier values back before the preview is looked at. A null return means there
// is no window to picture.
const shell::ShotRegistration slipPreview{"slips.print.preview", [](shell::ShotContext&) -> QWidget* {
                                              static std::unique_ptr<QTemporaryDir> tmp;
                                              if (!tmp) {
                                                  tmp = std::make_unique<QTemporaryDir>();
                                                  demo::Options o;
                                                  o.months = 1;
                                                  if (!demo::generate(AppDir(tmp->path()), o, nullptr)) return nullptr;
                                              }
                                              shell::Session& s = shell::session();
                                              // The session is shared, so its folder and the three
                                              // values beside it are copied before the demo folder
                                              // takes their place.
                                              const AppDir dir = s.appDir;
                                              const QString vnf = s.vnf, vyf = s.vyf;
                                              const int dyldyh = s.dyldyh;
                                              s.appDir = AppDir(tmp->path());
                                              auto* screen =
                                                  new ops::OperationScreen(*ops::find(QStringLiteral("slips.print")));
                                              screen->open();
                                              typeAndLeave(screen, "yearBox", QStringLiteral("2025"));
                                              typeAndLeave(screen, "monthBox", QStringLiteral("1"));
                                              // monthSlips() pads its numbers to six digits and
                                              // starts at 1, so 000001 is the first slip of a
                                              // month.
                                              typeAndLeave(screen, "slipBox", QStringLiteral("000001"));
                                              QPrintPreviewDialog* dlg = screen->previewWindow();
                                              // Put back before dlg is tested, so the early return
                                              // below leaves the session as it was found too.
                                              s.appDir = dir;
                                              s.vnf = vnf;
                                              s.vyf = vyf;
                                              s.dyldyh = dyldyh;
                                              if (!dlg) {
                                                  screen->closeScreen();
                                                  return nullptr;
                                              }
                                              dlg->show();
                                              return dlg;
                                          }};

} // namespace
} // namespace tess::slips
