// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A subcommand's own arguments, read by QCommandLineParser: its options (a flag such as --yes,
// or one with a value such as --team N, also written --team=N) may stand anywhere among its
// positional arguments; `--` ends the options. An unknown option or a missing value is a usage
// error: the message and the usage are printed, and the command ends with exit code 2.

#include "app/commands.h"

#include <QCommandLineParser>

namespace tess::app {

class CommandArgs {
public:
    CommandArgs(const Invocation& inv, const char* usage);
    CommandArgs& flag(const QString& name);
    CommandArgs& option(const QString& name, const QString& valueName);
    // False after the message and the usage have been printed.
    bool parse();

    bool isSet(const QString& name) const { return parser_.isSet(name); }
    QString value(const QString& name) const { return parser_.value(name); }
    const QStringList& positional() const { return positional_; }
    qsizetype size() const { return positional_.size(); }
    QString operator[](qsizetype i) const { return positional_.value(i); }
    // Prints the usage; the exit code of a usage error.
    int usage() const;

private:
    const Invocation& inv_;
    QString usage_;
    QCommandLineParser parser_;
    QStringList positional_;
};

} // namespace tess::app
