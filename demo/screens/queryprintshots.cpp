// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the print screens' previews, over a small demo folder of three posted months (made
// once, in a temporary folder, so nothing is written where the pictures were asked for).

#include "demo/demo.h"
#include "demo/screens/typing.h"
#include "period/posting.h"
#include "ops/screens/operationscreen.h"
#include "shell/session.h"
#include "shell/shots.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <memory>

namespace tess::queries {
namespace {

// Registers print preview pictures and builds the data they show. Each registered callback goes
// through previewOf(), which obtains the shared sample folder, points the session at it, opens the
// operation screen for a bar, types the inputs and returns the shown preview dialog. The sample is
// generated and posted on first use and then reused by later pictures, while an OnSample guard
// puts the session back whenever previewOf() returns.
const AppDir* sampleFolder() {
    static std::unique_ptr<QTemporaryDir> tmp;
    static std::unique_ptr<AppDir> dir;
    if (dir) return dir.get();
    tmp = std::make_unique<QTemporaryDir>();
    dir = std::make_unique<AppDir>(tmp->path());
    demo::Options o;
    o.months = 3;
    RecordingMessages quiet;
    QString error;
    if (!demo::generate(*dir, o, &error)) return nullptr;
    // generate() writes only the opening balance, so the months are posted in order from January,
    // each summarised after its posting. The year matches the default first year in Options.
    for (int m = 1; m <= 3; ++m) {
        if (!period::postMonth(*dir, {2025, m}, quiet) || !period::summariseMonth(*dir, {2025, m}, quiet))
            return nullptr;
    }
    return dir.get();
}

// The screen works on the sample folder while it is built and filled; the session's folder and
// working period are given back afterwards.
class OnSample {
public:
    // The folder and period are copied before the folder is replaced, since `s_` refers to the
    // live session.
    explicit OnSample(const AppDir& dir) : s_(shell::session()), dir_(s_.appDir), vnf_(s_.vnf), vyf_(s_.vyf) {
        s_.appDir = dir;
    }
    // Restores the period too, because filling in a screen may change it.
    ~OnSample() {
        s_.appDir = dir_;
        s_.vnf = vnf_;
        s_.vyf = vyf_;
    }

private:
    shell::Session& s_;
    AppDir dir_;
    QString vnf_, vyf_;
};

using demo::typeAndLeave;

// `use` lives until the function returns, so building, filling and previewing all see the sample
// folder, and the early return for a missing preview restores the session as well.
QWidget* previewOf(const char* bar, std::function<void(ops::OperationScreen*)> fill) {
    const AppDir* dir = sampleFolder();
    if (!dir) return nullptr;
    OnSample use(*dir);
    auto* s = new ops::OperationScreen(*ops::find(QString::fromUtf8(bar)));
    s->open();
    fill(s);
    QPrintPreviewDialog* dlg = s->previewWindow();
    if (!dlg) {
        s->closeScreen();
        return nullptr;
    }
    dlg->show();
    return dlg;
}

void period(QWidget* s, const char* month) {
    typeAndLeave(s, "yearBox", QStringLiteral("2025"));
    typeAndLeave(s, "monthBox", QString::fromUtf8(month));
}

// Each print's preview, named after its bar.
const shell::ShotRegistration ledgerChosen{"queries.printLedger.chosen.preview", [](shell::ShotContext&) {
                                               // The callback does its work only when the picture
                                               // is asked for; registration just stores it.
                                               return previewOf(
                                                   "queries.printLedger.chosen", [](ops::OperationScreen* s) {
                                                       period(s, "3");
                                                       typeAndLeave(s, "codeBox", QStringLiteral("0101001"));
                                                       typeAndLeave(s, "startPageBox", QStringLiteral("5"));
                                                   });
                                           }};
const shell::ShotRegistration teamUsage{"queries.printTeamUsage.preview", [](shell::ShotContext&) {
                                            return previewOf("queries.printTeamUsage", [](ops::OperationScreen* s) {
                                                period(s, "3");
                                                typeAndLeave(s, "teamBox", QStringLiteral("3"));
                                            });
                                        }};
// The constant exists to run these loops at static initialisation. `bar` is captured by value
// because the callbacks outlive the loop variable, and the string literals it points to last for
// the whole run.
const bool monthOnly = [] {
    for (const char* bar : {"queries.printLedger.all", "queries.printSummary"})
        shell::registerShot({QString::fromUtf8(bar) + QStringLiteral(".preview"), [bar](shell::ShotContext&) {
                                 return previewOf(bar, [](ops::OperationScreen* s) { period(s, "3"); });
                             }});
    // These two prints take no input, so their fill step is empty.
    for (const char* bar : {"queries.printMaterials", "queries.printTeams"})
        shell::registerShot({QString::fromUtf8(bar) + QStringLiteral(".preview"),
                             [bar](shell::ShotContext&) { return previewOf(bar, [](ops::OperationScreen*) {}); }});
    return true;
}();

} // namespace
} // namespace tess::queries
