// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/consolemessages.h"

#include "ui/messageboxes.h"

#include <cstdio>

namespace tess::shell {

Answer defaultAnswer(BoxKind kind) {
    const ui::BoxLook spec = ui::boxLook(kind);
    if (spec.buttons.empty()) return Answer::Ok;
    const std::size_t i = std::size_t(spec.defaultButton) < spec.buttons.size() ? std::size_t(spec.defaultButton) : 0;
    return spec.buttons[i].answer;
}

Answer ConsoleMessages::show(const QString& text, BoxKind kind, const QString& title) {
    const QByteArray line = (title + QStringLiteral("：") + text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    return defaultAnswer(kind);
}

void ConsoleMessages::status(const QString& text) {
    const QByteArray line = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

} // namespace tess::shell
