// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/args.h"

#include <QRegularExpression>

namespace tess::app {

// Turns a subcommand's words into options and positional arguments through one QCommandLineParser.
// Callers declare names with flag() and option() before parse(), because a name not declared by
// then is reported as unknown. positional_ is filled only when parse() succeeds. The Invocation is
// kept by reference and must outlive that call.
CommandArgs::CommandArgs(const Invocation& inv, const char* usage) : inv_(inv), usage_(QString::fromUtf8(usage)) {
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
}

CommandArgs& CommandArgs::flag(const QString& name) {
    parser_.addOption(QCommandLineOption(name));
    return *this;
}

CommandArgs& CommandArgs::option(const QString& name, const QString& valueName) {
    parser_.addOption(QCommandLineOption(name, QString(), valueName));
    return *this;
}

bool CommandArgs::parse() {
    // The parser takes the program's name first.
    if (parser_.parse(QStringList{QStringLiteral("tessaline")} + inv_.args)) {
        positional_ = parser_.positionalArguments();
        return true;
    }
    const QStringList unknown = parser_.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList shown;
        for (const QString& u : unknown) shown << QStringLiteral("--") + u;
        err(QStringLiteral("未知的选项：%1").arg(shown.join(QStringLiteral("、"))));
    } else {
        // "Missing value after '--team'."
        const auto m = QRegularExpression(QStringLiteral("'([^']+)'")).match(parser_.errorText());
        // Only the quoted name is taken from Qt's English sentence, here --team; text without
        // quotes falls back to a general word.
        err(QStringLiteral("%1 后须给出它的值").arg(m.hasMatch() ? m.captured(1) : QStringLiteral("选项")));
    }
    usage();
    return false;
}

int CommandArgs::usage() const { return usageError(usage_); }

} // namespace tess::app
