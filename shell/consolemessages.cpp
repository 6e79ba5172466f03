// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/consolemessages.h"

#include "ui/messageboxes.h"

#include <cstdio>

namespace tess::shell {

// Stands in for message boxes when nobody can press a button: text goes to stderr as UTF-8 and the
// answer follows from the box kind. show() uses defaultAnswer(), which takes the default button
// from ui::boxLook(), the first button if that index is out of range, or Ok if there are none.
// unattendedAnswer() can instead agree or refuse outright.
Answer defaultAnswer(BoxKind kind) {
    const ui::BoxLook spec = ui::boxLook(kind);
    if (spec.buttons.empty()) return Answer::Ok;
    const std::size_t i = std::size_t(spec.defaultButton) < spec.buttons.size() ? std::size_t(spec.defaultButton) : 0;
    return spec.buttons[i].answer;
}

Answer unattendedAnswer(BoxKind kind, Questions questions) {
    if (questions == Questions::Default) return defaultAnswer(kind);
    const bool yes = questions == Questions::Agreed;
    // Only the low four bits choose the case: 0x124 gives 4, hence Yes or No.
    switch (int(kind) & 0xF) {
    case 1:
        return yes ? Answer::Ok : Answer::Cancel;
    case 4:
        return yes ? Answer::Yes : Answer::No;
    default:
        return Answer::Ok; // no choice to make
    }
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
