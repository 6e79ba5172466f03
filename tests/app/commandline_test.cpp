// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own command line: --version, --help, help SUBCOMMAND, and the usage errors of
// the options before and after a subcommand's name.

#include "support/process.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace tess {
namespace {

using test::Outcome;
using test::tessaline;

// The subcommand names `tessaline help` lists, one for each usage line.
std::set<QString> listedSubcommands(const QString& help) {
    // A set, so a subcommand with several usage lines counts once however often it matches.
    std::set<QString> names;
    // MultilineOption lets ^ match at the start of each line; without it only the first line of
    // the help could match. The text "  tessaline [--app-dir DIR] trial-balance" gives
    // "trial-balance", while "  tessaline --version" gives nothing, because the captured word must
    // begin with a lower-case letter.
    const QRegularExpression line(QStringLiteral("^  tessaline (?:\\[--app-dir DIR\\] )?([a-z][a-z-]*)"),
                                  QRegularExpression::MultilineOption);
    // The loop has no step of its own: next() both returns the match and moves on.
    for (auto it = line.globalMatch(help); it.hasNext();) names.insert(it.next().captured(1));
    return names;
}

// TESS_VERSION is a string literal joined to "Tessaline " at compile time, so the test expects the
// version it was itself built with.
TEST(CommandLine, VersionPrintsTheVersionAndEndsWell) {
    for (const char* option : {"--version", "-v"}) {
        const Outcome o = tessaline({QString::fromLatin1(option)});
        EXPECT_EQ(o.code, 0) << option << o.err.toStdString();
        EXPECT_EQ(o.out.trimmed(), QStringLiteral("Tessaline " TESS_VERSION)) << option;
    }
}

TEST(CommandLine, HelpListsEverySubcommandAndHelpOfOneGivesItsForms) {
    const Outcome all = tessaline({QStringLiteral("--help")});
    ASSERT_EQ(all.code, 0) << all.err.toStdString();
    const std::set<QString> names = listedSubcommands(all.out);
    // A sample of the names, not the full list: a new subcommand passes without being added here.
    for (const char* name : {"init", "dump", "demo", "shot", "post", "export", "print", "check", "trial-balance"})
        EXPECT_TRUE(names.count(QString::fromLatin1(name))) << name << "\n" << all.out.toStdString();
    // The other two spellings must print exactly what --help printed, character for character.
    for (const QStringList& same : {QStringList{QStringLiteral("help")}, QStringList{QStringLiteral("-h")}}) {
        const Outcome o = tessaline(same);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, all.out) << same.join(' ').toStdString();
    }

    // Each of a subcommand's forms on a line of its own, whichever way it is asked for.
    for (const QStringList& ask : {QStringList{QStringLiteral("help"), QStringLiteral("export")},
                                   QStringList{QStringLiteral("export"), QStringLiteral("--help")}}) {
        const Outcome o = tessaline(ask);
        EXPECT_EQ(o.code, 0) << ask.join(' ').toStdString();
        const QStringList lines = o.out.trimmed().split(QLatin1Char('\n'));
        // Six lines are the heading and five forms of export, so a form added or removed changes
        // this number. It is an ASSERT because the lines are indexed below.
        ASSERT_EQ(lines.size(), 6) << o.out.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("用法："));
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("  tessaline [--app-dir DIR] export ")))
                << lines[i].toStdString();
    }
}

TEST(CommandLine, UsageErrorsEndWithCodeTwoAndAMessage) {
    QTemporaryDir d;
    // The test names this folder but never creates it, so if it exists at the end, a refused
    // command made it.
    const QString app = d.filePath(QStringLiteral("app"));
    // The message is a fragment looked for in standard error, not the whole text.
    struct Case {
        QStringList args;
        const char* message;
    };
    // The first four cases fail before any subcommand is chosen; the rest name a real one and go
    // wrong in its own options or arguments. A usage fragment stops at the subcommand's name, so
    // the rest of that usage line may change freely.
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, "未知的选项：--bogus"},
        {{QStringLiteral("--app-dir")}, "--app-dir 后须给出应用文件夹"},
        {{QStringLiteral("no-such-command")}, "未知的子命令：no-such-command"},
        {{QStringLiteral("help"), QStringLiteral("no-such-command")}, "未知的子命令：no-such-command"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("init"), QStringLiteral("--bogus")}, "未知的选项：--bogus"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("init"), QStringLiteral("extra")},
         "用法：tessaline [--app-dir DIR] init"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("plan-analysis"), QStringLiteral("2025"),
          QStringLiteral("1"), QStringLiteral("--team")},
         "--team 后须给出它的值"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("post"), QStringLiteral("2025"), QStringLiteral("1"),
          QStringLiteral("--through"), QStringLiteral("2025")},
         "用法：tessaline [--app-dir DIR] post"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("trial-balance"), QStringLiteral("--today"),
          QStringLiteral("2025-3")},
         "用法：tessaline [--app-dir DIR] trial-balance"},
        // Pages go to a PDF or to a printer: one of the two.
        {{QStringLiteral("--app-dir"), app, QStringLiteral("print"), QStringLiteral("codes")},
         "用法：tessaline [--app-dir DIR] print"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("print"), QStringLiteral("codes"), QStringLiteral("--pdf"),
          d.filePath(QStringLiteral("a.pdf")), QStringLiteral("--printer")},
         "用法：tessaline [--app-dir DIR] print"},
        {{QStringLiteral("--app-dir"), app, QStringLiteral("export"), QStringLiteral("codes"),
          QStringLiteral("out.xlsx"), QStringLiteral("--team"), QStringLiteral("3")},
         "用法：tessaline [--app-dir DIR] export"},
    };
    for (const Case& c : cases) {
        const Outcome o = tessaline(c.args);
        // Code 2 is kept for a wrong command line; work that is refused, such as a deletion in a
        // locked folder, ends with 1.
        EXPECT_EQ(o.code, 2) << c.args.join(' ').toStdString();
        // The expected texts hold Chinese, so they are read as UTF-8; fromLatin1, enough for the
        // plain option names elsewhere, would garble them.
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.message))) << c.args.join(' ').toStdString() << "\n"
                                                                  << o.err.toStdString();
    }
    // Nothing was made of the folder by a command whose arguments were refused.
    EXPECT_FALSE(QFile::exists(app));
}

TEST(CommandLine, OptionsStandAnywhereAmongTheArguments) {
    QTemporaryDir d;
    // trial-balance needs a folder already set up. This call also covers the --app-dir=DIR
    // spelling, where the loop below passes the value as a separate argument.
    ASSERT_EQ(tessaline({QStringLiteral("--app-dir=") + d.path(), QStringLiteral("init")}).code, 0);
    // The two orders differ in spelling as well: --today takes its value from the next argument in
    // one and after an equals sign in the other.
    for (const QStringList& order :
         {QStringList{QStringLiteral("--all"), QStringLiteral("--today"), QStringLiteral("2025-3")},
          QStringList{QStringLiteral("--today=2025-3"), QStringLiteral("--all")}}) {
        const Outcome o =
            tessaline(QStringList{QStringLiteral("--app-dir"), d.path(), QStringLiteral("trial-balance")} + order);
        EXPECT_EQ(o.code, 0) << order.join(' ').toStdString() << o.err.toStdString();
    }
}

} // namespace
} // namespace tess
