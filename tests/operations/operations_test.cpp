// SPDX-License-Identifier: GPL-3.0-or-later
// Every menu bar opens what it names, and every declared operation is a bar whose screen and
// subcommand both run, over one small posted month.

#include "ops/operation.h"
#include "ops/screens/operationscreen.h"
#include "shell/fixture.h"
#include "shell/menu.h"
#include "shell/session.h"
#include "shell/startup.h"
#include "support/appfolder.h"
#include "support/driver.h"
#include "support/folder.h"
#include "support/process.h"
#include "support/seams.h"
#include "ui/messageboxes.h"
#include "ui/screen.h"

#include <QDir>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace tess;

namespace {

// The values the small folder below holds, by input key.
const QHash<QString, QString> kSample{
    {QStringLiteral("code"), QStringLiteral("0101001")}, {QStringLiteral("team"), QStringLiteral("1")},
    {QStringLiteral("start"), QStringLiteral("2")},      {QStringLiteral("slip"), QStringLiteral("000001")},
    {QStringLiteral("year"), QStringLiteral("2005")},    {QStringLiteral("where"), QStringLiteral("数量>1")},
    {QStringLiteral("today"), QStringLiteral("2005-3")}, {QStringLiteral("month"), QStringLiteral("3")},
    {QStringLiteral("class"), QStringLiteral("01")}};

bool positionalOrOption(const ops::Operation& op, const QString& key) {
    for (const ops::Input& in : op.inputs)
        if (in.key == key) return true;
    return false;
}

class EveryOperation : public tess::testing::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ui::Screen::setHost(nullptr);
        shell::registerShellBars(dir_);
        shell::session().vnf = QStringLiteral("2005");
        shell::session().vyf = QStringLiteral("3");
        shell::session().saveVars();
        test::replaceForTest(ui::setMessages, &quiet_);
        // One material, one team, February's balance and March's slips, March posted and summed.
        test::fillTable(dir_, u"kmdmku", {{"0101001", "螺纹钢", "Φ12", "吨"}});
        test::fillTable(dir_, u"sgdwku", {{"1", "第一项目部"}});
        test::writeBalance(dir_, {2005, 2}, {{"0101001", "10", "100"}});
        test::writeSlips(dir_, {2005, 3},
                         {{.slip = "000001", .code = "0101001", .team = "1", .dir = "收", .qty = "5", .amount = "60"},
                          {.code = "0101001", .team = "1", .dir = "支", .qty = "8", .amount = "90"}});
        ASSERT_NO_FATAL_FAILURE(test::post(dir_, {2005, 3}));
        ASSERT_NO_FATAL_FAILURE(test::runCommand(dir_, {"summarise", "2005", "3"}));
        QDir().mkpath(outside());
    }

    // What a deleting job takes away: a payment and a plan line of March, March's slips.
    void fillDeletable() {
        test::fillTable(dir_, u"hysfkku", {{"2005-03-01", "001", "现金", "10", "", "2005", "3"}});
        test::fillTable(dir_, u"cljhku", {{"2005", "3", "0101001", "5", "1"}});
        test::writeSlips(dir_, {2005, 3}, {{.code = "0101001", .team = "1", .dir = "收", .qty = "5", .amount = "60"}});
    }

    // A folder outside the data folder: where a path input points.
    QString outside() const { return QDir(tmp_->path()).filePath(QStringLiteral("outside")); }

    // The command line of an operation's form over the folder's month, every input given.
    QStringList commandLine(const ops::Operation& op, const QString& out) {
        QStringList args{op.command};
        if (!op.form.isEmpty()) args << op.form;
        for (const ops::Input& in : op.inputs) {
            if (in.kind == ops::Input::Kind::Period) {
                args << QStringLiteral("2005") << QStringLiteral("3");
                continue;
            }
            if (in.kind == ops::Input::Kind::Path) {
                // The whole folder's archive is written before it is read back.
                args << (in.key == QStringLiteral("archive")
                             ? QDir(archives_.path()).filePath(QStringLiteral("whole.zip"))
                             : outside());
                continue;
            }
            if (!in.option.isEmpty()) args << QStringLiteral("--") + in.option;
            if (in.kind == ops::Input::Kind::Flag) continue;
            if (in.key == QLatin1String("out") || in.key == QLatin1String("xlsx")) {
                args << out;
                continue;
            }
            EXPECT_TRUE(kSample.contains(in.key)) << "no sample value for the input " << in.key.toStdString();
            args << kSample.value(in.key);
        }
        if (op.produces == ops::Produces::Report) args << QStringLiteral("--pdf") << out;
        if (op.asks) args << QStringLiteral("--yes");
        return args;
    }

    // The operation's screen as its bar opens it, every box typed into and left in turn.
    void runScreen(const ops::Operation& op) {
        QPointer<ops::OperationScreen> s = ops::openOperation(op.id);
        ASSERT_TRUE(s);
        s->choosePath = [this](const ops::Input&) { return outside(); };
        EXPECT_EQ(s->objectName(), op.objectName);
        EXPECT_EQ(&s->operation(), &op);
        test::Driver d(s);
        for (const ops::Input& in : op.inputs) {
            if (in.kind == ops::Input::Kind::Period) {
                d.focus("yearBox").type("2005").leave();
                d.focus("monthBox").type("3").leave();
            } else if (in.kind == ops::Input::Kind::Text && !in.boxName.isEmpty()) {
                d.focus(in.boxName.toUtf8().constData()).type(kSample.value(in.key)).leave();
            }
            d.settle();
        }
        // A print over a month that is there says nothing; a batch run says that it is done.
        QStringList said;
        for (const auto& e : quiet_.entries) said << e.text;
        EXPECT_TRUE(said.isEmpty() || op.produces == ops::Produces::Messages) << said.join(u'|').toStdString();
        quiet_.entries.clear();
        if (s) s->closeScreen();
        test::processEvents();
    }

    RecordingMessages quiet_;
    QTemporaryDir archives_; // away from the folder, as a whole backup must be
};

TEST_F(EveryOperation, EveryBarHasAnActionAndEveryDeclarationIsABarThatRuns) {
    const QStringList bars = shell::barIds();
    ASSERT_GT(bars.size(), 40);
    for (const QString& id : bars) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(shell::hasAction(id)) << "a bar without an action";
        const shell::ScreenFactory make = shell::screenFactory(id);
        if (!make) continue;
        QPointer<ui::Screen> s = make();
        EXPECT_TRUE(s) << "its screen could not be built";
        if (!s) continue;
        s->open();
        test::processEvents();
        if (s) s->closeScreen();
        test::processEvents();
    }

    ASSERT_FALSE(ops::all().empty());
    // The deleting jobs last, each over rows laid out again before its screen and its command.
    std::vector<const ops::Operation*> operations = ops::all();
    std::stable_partition(operations.begin(), operations.end(), [](const ops::Operation* op) { return !op->asks; });
    int commands = 0;
    for (const ops::Operation* op : operations) {
        SCOPED_TRACE(op->id.toStdString());
        // A declaration names a bar the menu has, or says that it is a subcommand alone.
        if (op->commandOnly) {
            EXPECT_FALSE(shell::findBar(op->id)) << "a subcommand alone, yet the menu has its bar";
            EXPECT_FALSE(op->command.isEmpty()) << "neither a bar nor a subcommand";
        } else {
            EXPECT_TRUE(shell::findBar(op->id)) << "declared for a bar the menu does not have";
        }
        if (op->asks) fillDeletable();
        // Its bar opens its own screen, with every box declared; a job without one runs on its bar.
        if (op->commandOnly) {
        } else if (op->atOnce) {
            EXPECT_TRUE(shell::runBar(op->id));
            EXPECT_FALSE(quiet_.entries.empty()) << "it ran without a word";
            quiet_.entries.clear();
        } else if (op->ownScreen) {
            EXPECT_TRUE(shell::screenFactory(op->id)) << "a screen of its own, registered for its bar";
        } else {
            ASSERT_NO_FATAL_FAILURE(runScreen(*op));
        }
        if (op->command.isEmpty()) continue;
        ++commands;
        if (op->asks) fillDeletable();
        const bool workbook =
            op->produces == ops::Produces::Workbook || positionalOrOption(*op, QStringLiteral("xlsx"));
        const bool picture = op->produces == ops::Produces::Picture;
        const QString pdf = QDir(tmp_->path())
                                .filePath(op->id + (workbook  ? QStringLiteral(".xlsx")
                                                    : picture ? QStringLiteral(".png")
                                                              : QStringLiteral(".pdf")));
        const auto o = test::tessaline(QStringList{QStringLiteral("--app-dir"), dir_.root()} + commandLine(*op, pdf));
        EXPECT_EQ(o.code, 0) << o.out.toStdString() << o.err.toStdString();
        if (op->produces == ops::Produces::Report) {
            // Its built-in layout is there to write out, under the name its report uses.
            ASSERT_TRUE(op->printLayout) << "a print without its layout";
            const QString json = QDir(tmp_->path()).filePath(op->id + QStringLiteral(".json"));
            const auto l =
                test::tessaline({QStringLiteral("print"), QStringLiteral("layout"), op->printLayout().name, json});
            EXPECT_EQ(l.code, 0) << l.err.toStdString();
        }
        if (op->produces == ops::Produces::Report || workbook || picture) {
            EXPECT_GT(QFileInfo(pdf).size(), 0);
        }
    }
    EXPECT_GT(commands, 0);
}

// Forms next to each other that differ only in their word share one usage.
TEST(OperationUsage, FormsWithTheSameArgumentsShareOneUsage) {
    auto form = [](const char* word, bool period) {
        ops::Operation o;
        o.command = QStringLiteral("export");
        o.form = QString::fromUtf8(word);
        ops::Input out;
        out.key = QStringLiteral("out");
        out.valueName = QStringLiteral("OUT.xlsx");
        o.inputs = {out};
        if (period) o.inputs.insert(o.inputs.begin(), ops::periodInput());
        return o;
    };
    const ops::Operation a = form("balance", true), b = form("codes", false), c = form("teams", false),
                         d = form("store", true), e = form("suppliers", false);
    EXPECT_EQ(ops::usages({&a, &b, &c, &d, &e}),
              QStringLiteral("export balance YEAR MONTH OUT.xlsx | export codes|teams OUT.xlsx | "
                             "export store YEAR MONTH OUT.xlsx | export suppliers OUT.xlsx"));
}

// A last argument the command line may leave out stands in brackets.
TEST(OperationUsage, AnOptionalLastArgumentIsBracketed) {
    ops::Operation o;
    o.command = QStringLiteral("audit");
    ops::Input year;
    year.key = QStringLiteral("year");
    year.valueName = QStringLiteral("YEAR");
    year.optional = true;
    o.inputs = {year};
    EXPECT_EQ(ops::usage(o), QStringLiteral("audit [YEAR]"));
    EXPECT_EQ(ops::positionalCount(o), 1);
    EXPECT_EQ(ops::requiredPositionalCount(o), 0);
}

} // namespace
