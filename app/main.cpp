// tessaline: the GUI without a subcommand, else one headless subcommand.

#include "app/commands.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace tess::app {
namespace {

struct Entry {
    std::string usage;
    CommandFn fn;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

} // namespace

Registration::Registration(const char* name, const char* usage, CommandFn fn) {
    registry()[name] = Entry{usage, std::move(fn)};
}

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
        return 0;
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
    return it->second.fn(inv);
}
