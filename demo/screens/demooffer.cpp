// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/screens/demooffer.h"

#include "demo/demo.h"
#include "shell/firststart.h"

#include <QApplication>

namespace tess::demo {

// Offers the demo data at first start when the data folder is empty, generates it with default
// options on Yes, and reports either the months to post or the error.
void offerDemoData(const AppDir& dir, Messages& messages) {
    if (!shell::dataFolderEmpty(dir)) return;
    const Answer a =
        messages.show(QStringLiteral("数据文件夹中还没有任何数据。是否装入一套演示数据，以便先熟悉本系统？"),
                      BoxKind::YesNoDefaultNo);
    if (a != Answer::Yes) return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Summary summary;
    const bool ok = generate(dir, Options{}, &error, &messages, &summary);
    QApplication::restoreOverrideCursor();
    messages.show(
        ok ? QStringLiteral("演示数据已装入。\n") + summary.posting : QStringLiteral("演示数据未能装入：%1").arg(error),
        BoxKind::Notice);
}

namespace {
// Registers the offer during static initialisation; the comma expression only supplies a value for
// the constant.
const bool registered = (shell::setFirstStartOffer(&offerDemoData), true);
} // namespace

} // namespace tess::demo
