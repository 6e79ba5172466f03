// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Messages for a run without anyone to press a button (no display): each goes to standard
// error as one line, "title：text", and gets its box's default answer.

#include "store/messages.h"

namespace tess::shell {

class ConsoleMessages : public Messages {
public:
    Answer show(const QString& text, BoxKind kind, const QString& title = QStringLiteral("提示信息")) override;
    void status(const QString& text) override;
};

// The answer a box of this kind gives when Enter is pressed on it.
Answer defaultAnswer(BoxKind kind);

// How a run without anyone at the keyboard answers a question.
enum class Questions {
    Default, // the box's default button, as Enter would press it
    Refused, // a command that deletes, run without --yes: 取消 / 否, whatever the default
    Agreed,  // the same command with --yes: 确定 / 是
};
Answer unattendedAnswer(BoxKind kind, Questions questions);

} // namespace tess::shell
