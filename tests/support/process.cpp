// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/process.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace tess::test {

// Starts a child process with TESSALINE_HOME taken out of its environment, waits for it to end,
// and returns its exit code with both output streams decoded as UTF-8.
Outcome run(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TESSALINE_HOME"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Lets the killed child end before p is destroyed; code keeps its default.
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tess::test
