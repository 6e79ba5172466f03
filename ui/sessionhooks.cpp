// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sessionhooks.h"

#include "ui/messageboxes.h"

namespace tess::ui {

namespace {
// Holds one process-wide set of session callbacks, created empty on first use, and routes the
// widgets' reads and saves of the period through it, an unset callback meaning an empty period or
// no save.
SessionHooks& current() {
    static SessionHooks h;
    return h;
}
} // namespace

void setSessionHooks(SessionHooks hooks) { current() = std::move(hooks); }
const SessionHooks& sessionHooks() { return current(); }

std::pair<QString, QString> savedPeriod() {
    const auto& fn = current().savedPeriod;
    return fn ? fn() : std::pair<QString, QString>();
}

namespace {
void remember(const std::function<bool(const QString&, QString*)>& fn, const QString& text) {
    QString error;
    // The message is read after fn has returned false; a success says nothing, whatever it left in
    // error.
    if (fn && !fn(text, &error)) say(error.isEmpty() ? QStringLiteral("保存工作年月失败！") : error);
}
} // namespace

void rememberYear(const QString& year) { remember(current().rememberYear, year); }
void rememberMonth(const QString& month) { remember(current().rememberMonth, month); }

} // namespace tess::ui
