// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sessionhooks.h"

namespace tess::ui {

namespace {
SessionHooks& current() {
    static SessionHooks h;
    return h;
}
} // namespace

void setSessionHooks(SessionHooks hooks) { current() = std::move(hooks); }
const SessionHooks& sessionHooks() { return current(); }

} // namespace tess::ui
