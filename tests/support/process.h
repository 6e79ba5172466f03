// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Running a program the way a user runs it, for tests of the command line.

#include <QString>
#include <QStringList>

namespace tess::test {

struct Outcome {
    int code = -1; // -1 when it crashed or ran past the time limit
    QString out, err;
};

// Runs `program`; the application folder comes from --app-dir alone (TESSALINE_HOME is removed).
Outcome run(const QString& program, const QStringList& args, int timeoutMs = 120000);

#ifdef TESS_BINARY
inline Outcome tessaline(const QStringList& args) { return run(QStringLiteral(TESS_BINARY), args); }
#endif

} // namespace tess::test
