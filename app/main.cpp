// tessaline: the GUI without a subcommand, else one headless subcommand.

#include "app/commands.h"
#include "platform/os/instancelock.h"
#include "store/commit.h"
#include "store/files.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace tess::app {
namespace {

struct Entry {
    std::string usage;
    CommandFn fn;
    Access access = Access::Writes;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

} // namespace

Registration::Registration(const char* name, const char* usage, CommandFn fn, Access access) {
    registry()[name] = Entry{usage, std::move(fn), access};
}

QString folderInUseText(const QString& root, bool byWindow) {
    if (byWindow)
        return QStringLiteral("应用文件夹 %1 正被本系统的程序窗口使用，请先退出程序再试").arg(QDir::toNativeSeparators(root));
    return QStringLiteral("应用文件夹 %1 正被另一个程序使用，请稍后再试").arg(QDir::toNativeSeparators(root));
}

namespace {

// The lock of the folder a writing command works on, held until the process ends.
os::InstanceLock& folderLock() {
    static os::InstanceLock lock;
    return lock;
}

} // namespace

// A command that may write holds the folder's lock from here on and starts on a folder whose
// interrupted saves are finished; one that only reads tidies the folder when there is
// something to tidy and nobody holds it, and otherwise reads it as it stands.
AppDir Invocation::appDir() const {
    const AppDir dir = AppDir::locate(appDirOption);
    os::InstanceLock& lock = folderLock();
    QString error;
    if (access == Access::Reads) {
        if (commit::needsPreparing(dir) && lock.acquireFor(dir.root()) == os::InstanceLock::Result::Acquired) {
            QStringList notes;
            if (commit::prepareFolder(dir, &notes, &error)) {
                for (const QString& n : notes) err(n);
            }
            lock.release();
        }
        return dir;
    }
    if (lock.held()) return dir;
    auto stopHere = [](const QString& text) {
        err(text);
        std::fflush(stdout);
        std::exit(1);
    };
    if (!QDir().mkpath(dir.root())) stopHere(QStringLiteral("无法建立应用文件夹 %1").arg(dir.root()));
    const auto held = lock.acquireWaiting(dir.root(), os::InstanceLock::kWaitMs, &error);
    if (held == os::InstanceLock::Result::HeldElsewhere) stopHere(folderInUseText(dir.root(), lock.heldByWindow()));
    if (held == os::InstanceLock::Result::Failed) stopHere(error);
    if (access == Access::Writes) {
        QStringList notes;
        if (!commit::prepareFolder(dir, &notes, &error)) stopHere(error);
        for (const QString& n : notes) err(n);
    }
    return dir;
}

namespace {

// Output that never reached its file (a full disk, a closed pipe) is a failure, not success.
int finish(int rc) {
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (failed) {
        err(QStringLiteral("无法写出结果：%1").arg(errno ? systemErrorText(errno) : QStringLiteral("标准输出写入失败")));
        return rc == 0 ? 1 : rc;
    }
    return rc;
}

} // namespace

void out(const QString& line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

void err(const QString& line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stderr);
    std::fputc('\n', stderr);
}

int usageError(const QString& usage) {
    err(QStringLiteral("用法：tessaline %1").arg(usage));
    return 2;
}

// The GUI entry, defined by the shell's start-up file (gui.cpp).
int runGui(int argc, char** argv, const QString& appDirOption);

} // namespace tess::app

int main(int argc, char** argv) {
    using namespace tess::app;
    QString appDir;
    int i = 1;
    while (i < argc) {
        const std::string a = argv[i];
        if (a == "--app-dir") {
            if (i + 1 >= argc) return usageError(QStringLiteral("[--app-dir DIR] [子命令 ...]"));
            appDir = QString::fromLocal8Bit(argv[i + 1]);
            i += 2;
        } else if (a.rfind("--app-dir=", 0) == 0) {
            appDir = QString::fromLocal8Bit(argv[i] + 10);
            ++i;
        } else {
            break;
        }
    }
    if (i >= argc) return runGui(argc, argv, appDir);

    const std::string name = argv[i];
    if (name == "help" || name == "--help" || name == "-h") {
        out(QStringLiteral("用法："));
        out(QStringLiteral("  tessaline [--app-dir DIR]                 启动程序"));
        for (const auto& [n, e] : registry()) out(QStringLiteral("  tessaline %1").arg(QString::fromStdString(e.usage)));
        return finish(0);
    }
    auto it = registry().find(name);
    if (it == registry().end()) {
        err(QStringLiteral("未知的子命令：%1").arg(QString::fromLocal8Bit(argv[i])));
        return 2;
    }
    // A core application gives Qt's file and text services without a display; commands
    // that draw (shot) make their own GUI application instead.
    Invocation inv;
    inv.appDirOption = appDir;
    for (int k = i + 1; k < argc; ++k) inv.args << QString::fromLocal8Bit(argv[k]);
    inv.access = it->second.access;
    // Whatever it writes, a command never writes over the folder's own files.
    tess::AppDir::locate(appDir);
    return finish(it->second.fn(inv));
}
