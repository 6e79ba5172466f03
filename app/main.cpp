// SPDX-License-Identifier: GPL-3.0-or-later
// tessaline: the GUI without a subcommand, else one headless subcommand.

#include "app/commands.h"
#include "platform/os/instancelock.h"
#include "store/commit.h"
#include "store/files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace tess::app {
namespace {

// Starts the program and holds what its subcommands share: the registry, the folder lock and line
// output. Registration objects and registerOperationCommands fill the registry; main then reads
// the program's own options and either opens the window or runs the named entry's function with an
// Invocation. The command calls back into Invocation::appDir, which locks and tidies the folder as
// the entry's access demands. Results pass through finish, which turns output that could not be
// written into a failing exit code.
struct Entry {
    std::string usage;
    CommandFn fn;
    Access access = Access::Writes;
};

// A static inside a function, because Registration objects in other source files are built before
// main in no fixed order across files; the first one to register creates the map. The map is
// sorted, so help and the manual list commands by name.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}

} // namespace

Registration::Registration(const char* name, const char* usage, CommandFn fn, Access access) {
    // Assignment, so a second registration under the same name replaces the first without notice.
    registry()[name] = Entry{usage, std::move(fn), access};
}

QString folderInUseText(const QString& root, bool byWindow) {
    if (byWindow)
        return QStringLiteral("应用文件夹 %1 正被本系统的程序窗口使用，请先退出程序再试")
            .arg(QDir::toNativeSeparators(root));
    return QStringLiteral("应用文件夹 %1 正被另一个程序使用，请稍后再试").arg(QDir::toNativeSeparators(root));
}

namespace {

// The lock of the folder a writing command works on, held until the process ends.
os::InstanceLock& folderLock() {
    // One lock for the whole process, which is how a later appDir() call finds it already held.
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
        // needsPreparing is asked first, so a reading command doesn't touch the lock when there is
        // nothing to tidy. acquireFor is used here rather than acquireWaiting, and any result but
        // Acquired just skips the tidying.
        if (commit::needsPreparing(dir) && lock.acquireFor(dir.root()) == os::InstanceLock::Result::Acquired) {
            QStringList notes;
            if (commit::prepareFolder(dir, &notes, &error)) {
                for (const QString& n : notes) err(n);
            }
            // Given back before the command starts reading, so a long read doesn't keep writers
            // out.
            lock.release();
        }
        return dir;
    }
    // On a second call the lock is held and the folder prepared, so only the path is returned.
    if (lock.held()) return dir;
    // Ends the process from inside the command, so callers of appDir() need no error path.
    // std::exit doesn't destroy the local objects of the calling functions, and main's finish is
    // never reached, hence the flush here.
    auto stopHere = [](const QString& text) {
        err(text);
        std::fflush(stdout);
        std::exit(1);
    };
    // ReadsLocked is left out because it must create nothing in the folder, not even the folder
    // itself.
    if (access != Access::ReadsLocked && !QDir().mkpath(dir.root()))
        stopHere(QStringLiteral("无法建立应用文件夹 %1").arg(dir.root()));
    const auto held = lock.acquireWaiting(
        dir.root(), os::InstanceLock::kWaitMs, &error,
        access == Access::ReadsLocked ? os::InstanceLock::Holder::Reader : os::InstanceLock::Holder::Command);
    if (held == os::InstanceLock::Result::HeldElsewhere) stopHere(folderInUseText(dir.root(), lock.heldByWindow()));
    if (held == os::InstanceLock::Result::Failed) stopHere(error);
    // Repairs and ReadsLocked skip this: the first deals with interrupted saves itself, the second
    // may not change the folder. Notes go to standard error so that they don't mix with the
    // command's results.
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
    // Cleared so that a nonzero value below comes from this flush and not from some earlier call.
    // If only the stream's error flag is set, from an earlier write, errno stays 0 and the general
    // text is printed.
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (failed) {
        err(QStringLiteral("无法写出结果：%1")
                .arg(errno ? systemErrorText(errno) : QStringLiteral("标准输出写入失败")));
        // A command's own failure code is kept: 0 becomes 1, but 2 stays 2.
        return rc == 0 ? 1 : rc;
    }
    return rc;
}

} // namespace

// Write results are not checked here; the stream's error flag remembers a failure until finish
// looks at it.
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

namespace {

const QString kProgram = QStringLiteral("tessaline");
const QString kName = QStringLiteral("Tessaline");

// A subcommand's usage, one line for each of its forms ("export balance … | export ledger …"),
// then what follows "; " (a note on the forms), indented.
QStringList formsOf(const Entry& e) {
    QString usage = QString::fromUtf8(e.usage.c_str());
    QString note;
    // The note is cut off before the split, so a " | " inside it doesn't start a new form.
    if (const qsizetype at = usage.indexOf(QLatin1String("; ")); at >= 0) {
        note = usage.mid(at + 2);
        usage.truncate(at);
    }
    // The shared prefix stands once in the usage but belongs to each form. "[--app-dir DIR] slips
    // A | slips B" gives "tessaline [--app-dir DIR] slips A" and "tessaline [--app-dir DIR] slips
    // B".
    const QString options =
        usage.startsWith(QLatin1String("[--app-dir DIR] ")) ? QStringLiteral("[--app-dir DIR] ") : QString();
    QStringList lines;
    for (const QString& form : usage.mid(options.size()).split(QStringLiteral(" | ")))
        lines << QStringLiteral("%1 %2%3").arg(kProgram, options, form);
    if (!note.isEmpty()) lines << QStringLiteral("  ") + note;
    return lines;
}

void printVersion() { out(QStringLiteral("%1 %2").arg(kName, QStringLiteral(TESS_VERSION))); }

void printHelp() {
    out(QStringLiteral("用法："));
    out(QStringLiteral("  %1 [--app-dir DIR]                 启动程序").arg(kProgram));
    for (const auto& [n, e] : registry())
        for (const QString& line : formsOf(e)) out(QStringLiteral("  ") + line);
    out(QStringLiteral("  %1 help [子命令]                    子命令的用法").arg(kProgram));
    out(QStringLiteral("选项："));
    out(QStringLiteral(
        "  --app-dir DIR   应用文件夹；没有时用 $TESSALINE_HOME，再没有时用当前文件夹（其中有 zcb.dbf 时），"
        "否则 ~/.local/share/tessaline"));
    out(QStringLiteral("  -h, --help      本说明"));
    out(QStringLiteral("  -v, --version   版本"));
    out(QStringLiteral("退出码：0 完成，1 因提示而停止，2 用法错误"));
}

// One subcommand's usage: "help NAME" and "NAME --help".
int printCommandHelp(const QString& name) {
    const auto it = registry().find(name.toStdString());
    if (it == registry().end()) {
        err(QStringLiteral("未知的子命令：%1").arg(name));
        return 2;
    }
    out(QStringLiteral("用法："));
    for (const QString& line : formsOf(it->second)) out(QStringLiteral("  ") + line);
    return 0;
}

// roff text of the manual page tessaline(1), made from the subcommand list at build time.
QString roffEscaped(QString s) {
    // Backslashes must be replaced first. "--all" becomes "\-\-all"; in the other order the new
    // backslashes would be escaped again, giving "\e-\e-all".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    s.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // roff takes a line starting with a dot or an apostrophe as a request; the zero-width \& in
    // front makes it plain text.
    if (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('\''))) s.prepend(QStringLiteral("\\&"));
    return s;
}

void printManPage() {
    const QString v = QStringLiteral(TESS_VERSION);
    out(QStringLiteral(".TH TESSALINE 1 \"\" \"%1 %2\" \"User Commands\"").arg(kName, v));
    out(QStringLiteral(".SH NAME"));
    out(QStringLiteral("tessaline \\- materials office ledgers for construction organisations"));
    out(QStringLiteral(".SH SYNOPSIS"));
    out(QStringLiteral(".B tessaline"));
    out(QStringLiteral("[\\fB\\-\\-app\\-dir\\fR \\fIDIR\\fR] [\\fISUBCOMMAND\\fR [\\fIARGUMENTS\\fR]]"));
    out(QStringLiteral(".br"));
    out(QStringLiteral(".B tessaline help"));
    out(QStringLiteral("[\\fISUBCOMMAND\\fR]"));
    out(QStringLiteral(".SH DESCRIPTION"));
    out(QStringLiteral(
            "%1 keeps the codes of materials, construction teams and suppliers, records monthly material "
            "slips of receipts and issues, posts them into month balances and a year detail ledger, sums them "
            "by construction team, answers queries, prints ledgers and slips and exports them to spreadsheets. "
            "Its interface is in simplified Chinese; its data are dBase\\-format tables with GBK text.")
            .arg(kName));
    out(QStringLiteral(".PP"));
    out(QStringLiteral(
        "Without a subcommand it starts the program's window. A subcommand does one job without a window "
        "and prints its messages one per line."));
    out(QStringLiteral(".SH OPTIONS"));
    out(QStringLiteral(".TP\n.BI \\-\\-app\\-dir \" DIR\"\nThe application folder (see \\fBFILES\\fR)."));
    out(QStringLiteral(".TP\n.BR \\-h \", \" \\-\\-help\nLists the subcommands and their usage."));
    out(QStringLiteral(".TP\n.BR \\-v \", \" \\-\\-version\nPrints the version."));
    out(QStringLiteral(".SH SUBCOMMANDS"));
    for (const auto& [n, e] : registry()) {
        out(QStringLiteral(".TP"));
        out(QStringLiteral(".B %1").arg(roffEscaped(QString::fromStdString(n))));
        QStringList forms;
        // Each form is escaped by itself before joining, so the .br requests between forms stay
        // requests.
        for (const QString& form : formsOf(e)) forms << roffEscaped(form);
        out(forms.join(QStringLiteral("\n.br\n")));
    }
    out(QStringLiteral(".TP\n.B help\n%1 help [SUBCOMMAND]").arg(kProgram));
    out(QStringLiteral(".SH ENVIRONMENT"));
    out(QStringLiteral(".TP\n.B TESSALINE_HOME\nThe application folder when \\fB\\-\\-app\\-dir\\fR is not given."));
    out(QStringLiteral(".SH FILES"));
    out(
        QStringLiteral("The application folder is \\fB\\-\\-app\\-dir\\fR, else \\fB$TESSALINE_HOME\\fR, else the "
                       "current folder when it holds \\fIzcb.dbf\\fR, else \\fI~/.local/share/tessaline\\fR. "
                       "The tables are in its \\fIdata/\\fR folder, the manual in \\fIhelp/tessa.chm\\fR."));
    out(QStringLiteral(".SH EXIT STATUS"));
    out(QStringLiteral("0 when done, 1 when stopped with a message, 2 on a usage error."));
}

} // namespace

} // namespace tess::app

int main(int argc, char** argv) {
    using namespace tess::app;
    // Must come before any option is handled, since help and the manual page list the registry
    // too.
    registerOperationCommands();
    QStringList args;
    // The parser gets its own list because no application object exists yet. The program name
    // stays in as the first element, which QCommandLineParser::parse expects and skips.
    for (int k = 0; k < argc; ++k) args << QString::fromLocal8Bit(argv[k]);

    // The program's own options stand before the subcommand; what follows its name is the
    // subcommand's.
    QCommandLineParser parser;
    // "-app-dir" is thus read like "--app-dir", and "-hv" as one long option rather than as -h and
    // -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Without this, "trial-balance --all" would fail here as an unknown option; now "--all"
    // reaches the command's own parser.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption appDirOption(QStringLiteral("app-dir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption manOption(QStringLiteral("manpage"));
    parser.addOptions({appDirOption, helpOption, versionOption, manOption});
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        QStringList shown;
        // Puts back the dashes that the parser strips from the names: "x" is shown as "-x", "foo"
        // as "--foo".
        for (const QString& u : unknown) shown << (u.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + u;
        if (!unknown.isEmpty())
            err(QStringLiteral("未知的选项：%1").arg(shown.join(QStringLiteral("、"))));
        else
            err(QStringLiteral("--app-dir 后须给出应用文件夹"));
        return usageError(QStringLiteral("[--app-dir DIR] [子命令 ...]（tessaline --help 列出子命令）"));
    }
    // Version, help and manual page are tested in this order and the first one set wins, even when
    // a subcommand follows.
    if (parser.isSet(versionOption)) {
        printVersion();
        return finish(0);
    }
    if (parser.isSet(helpOption)) {
        printHelp();
        return finish(0);
    }
    if (parser.isSet(manOption)) {
        printManPage();
        return finish(0);
    }
    const QString appDir = parser.value(appDirOption);
    const QStringList rest = parser.positionalArguments();
    // The window gets the original argc and argv, since QApplication reads its own options from
    // them.
    if (rest.isEmpty()) return runGui(argc, argv, appDir);

    const QString name = rest.front();
    if (name == QLatin1String("help")) {
        if (rest.size() == 1) {
            printHelp();
            return finish(0);
        }
        if (rest.size() > 2) return usageError(QStringLiteral("help [子命令]"));
        return finish(printCommandHelp(rest[1]));
    }
    auto it = registry().find(name.toStdString());
    if (it == registry().end()) {
        err(QStringLiteral("未知的子命令：%1").arg(name));
        return 2;
    }
    // Only when the help option is the sole argument; with others beside it, the command's own
    // parser decides.
    if (rest.size() == 2 && (rest[1] == QLatin1String("--help") || rest[1] == QLatin1String("-h")))
        return finish(printCommandHelp(name));
    // A core application gives Qt's file and text services without a display; commands
    // that draw (shot) make their own GUI application instead.
    Invocation inv;
    inv.appDirOption = appDir;
    inv.args = rest.mid(1);
    // The registered access travels with the call, and appDir() goes by it when it chooses whether
    // to lock and tidy.
    inv.access = it->second.access;
    // Whatever it writes, a command never writes over the folder's own files.
    tess::AppDir::locate(appDir);
    // The command runs first and standard output is checked afterwards, so a full disk turns a 0
    // into a 1.
    return finish(it->second.fn(inv));
}
