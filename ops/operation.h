// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A job that is not an entry screen (a print, a batch run, an export) declared once, as data:
// its menu bar, the screen that gathers its inputs, its subcommand and its picture are all
// built from the one declaration, so they cannot drift apart. A subsystem declares its
// operations in its own operations.cpp, one registration object each:
//
//     const tess::ops::Declaration summarise{[] {
//         tess::ops::Operation o;
//         o.id = QStringLiteral("period.summary");      // the menu bar
//         o.command = QStringLiteral("summarise");      // tessaline summarise YEAR MONTH
//         o.inputs = {tess::ops::periodInput(...)};
//         ...
//         return o;
//     }()};
//
// The declaration says what the job reads and produces; the subsystem's logic does the work.

#ifndef Q_MOC_RUN
#include "platform/report/report.h"
#endif
#include "store/appdir.h"
#include "store/messages.h"
#include "store/period.h"
#include "store/table.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tess::ops {

using ReportPtr = std::unique_ptr<report::Report>;

// One run of an operation: the inputs as typed, the folder, where its messages go and what
// its steps built.
struct Job {
    AppDir dir;
    Messages* messages = nullptr;
    QString vdwmc; // the organisation's name, for report headings
    bool fromCommandLine = false;
    // Run over one of the values an input stands for when the command line leaves it out.
    bool overEach = false;

    QString yearText, monthText;    // the period as typed
    QHash<QString, QString> values; // every other input's text, by key
    // The tables of `Operation::reads`, as they are when the report is made.
    std::map<QString, std::shared_ptr<const Table>> tables;
    // The scratch table the steps build (`Operation::printTable`), or the table the screen shows.
    Table table;
    QHash<QString, QString> notes; // what a step found for a later one; the session's saved values
    std::any prepared;             // what a step prepared for the report, of the operation's own type
    // Why a step stopped when that is no message to the user (a file that cannot be read): the
    // command prints it on standard error.
    QString failure;
    // The table the steps build into when a screen of its own holds it (its grid shows that
    // one); Job::table otherwise.
    Table* into = nullptr;
    Table& work() { return into ? *into : table; }
    const Table& work() const { return into ? *into : table; }
    // The rows of work() a workbook holds, in order (Produces::Workbook).
    std::vector<int> rows;

    // The table the operation holds for sole use while it runs (`Operation::holds`).
    std::optional<Table> held;
    // On the screen: stores the year or month as typed as the working period; the dialog that
    // asks for a path input (empty when cancelled). Left empty on the command line.
    std::function<void(const QString&)> keepYear, keepMonth;
    std::function<QString(const QString& key)> askPath;

    QString value(const QString& key) const { return values.value(key); }
    // Whether the input was typed or given (an option left out without a box is not).
    bool given(const QString& key) const { return values.contains(key); }
    // A path input's value: from the command line, or asked for on the screen.
    QString path(const QString& key) const { return askPath && !fromCommandLine ? askPath(key) : values.value(key); }
    QString note(const QString& key) const { return notes.value(key); }
    const Table& read(const QString& name) const;
    std::optional<Period> period() const { return Period::fromBoxes(yearText, monthText); }
    // The period by the value rules alone, unchecked, its text kept for messages.
    Period typedPeriod() const { return Period::typed(yearText, monthText); }

    // The period of the table's last build: the heading is the built table's, whatever the
    // boxes say now; until a build, the boxes' texts.
    void noteBuilt();
    QString builtYear() const { return built_ ? builtYear_ : yearText; }
    QString builtMonth() const { return built_ ? builtMonth_ : monthText; }
    Period builtPeriod() const { return Period::typed(builtYear(), builtMonth()); }

private:
    bool built_ = false;
    QString builtYear_, builtMonth_;
};

// What a step did, and where the screen sends the cursor after it.
struct Outcome {
    enum class Cursor { Stay, Year, Month, Buttons, SelectHere, Close };
    bool done = true; // false: it stopped with a message (a command ends with exit code 1)
    // SelectHere: the box the step ran from keeps the cursor with its text selected; Close:
    // the screen closes.
    Cursor cursor = Cursor::Stay;
    static Outcome ok(Cursor c = Cursor::Stay) { return {true, c}; }
    static Outcome stopped(Cursor c = Cursor::Stay) { return {false, c}; }
};
using Step = std::function<Outcome(Job&)>;

struct Input {
    // A flag is the command line's alone ("--all"): its value in Job::values is "1" when given.
    // Path: no box; a positional argument on the command line, asked for by a dialog on the
    // screen (Job::path).
    enum class Kind { Period, Text, Flag, Path };
    Kind kind = Kind::Text;
    QString key;   // the value's name in Job::values; "period" for the year and month boxes
    QString label; // the caption before the box, none when empty
    QString labelName;
    QString boxName; // the box's objectName
    int maxLength = 0;
    int width = 0;            // in pixels
    QString pattern;          // what may be typed, a regular expression; anything when empty
    QString initial;          // the box's text when the screen opens
    int row = 0;              // the row of the form the box stands in
    QString after, afterName; // a caption after the box, none when empty
    // A box of at most `digits` digits (`width` zeros wide); Enter moves on like Tab.
    int digits = 0;
    // The only box of its screen: Tab and Enter in it count as leaving it.
    bool onlyBox = false;
    // The period as two plain digit boxes (yearBox, monthBox) that test nothing themselves:
    // the steps below say what each box does. They start empty, or with the saved period.
    bool plainBoxes = false;
    bool startsSaved = false;
    Step monthEntered, yearLeft; // plain period boxes
    QString dialogTitle;         // a path input's dialog
    bool folder = false;         // a path input that names a folder, not a file
    // On the command line: the period is YEAR MONTH, the first positional arguments; any other
    // input is an option "--NAME VALUE" (`option` without the dashes), left out unless `required`,
    // or without `option` the next positional argument (`valueName`), always given.
    QString option, valueName;
    bool required = false;
    // A positional argument the command line may leave out (only the last ones): its value is
    // then empty.
    bool optional = false;
    // The text's check on the command line: a message for a value it refuses (exit code 2).
    std::function<QString(const QString&)> commandCheck;
    // The period's, over the year and the month; without one, the period must be a month of
    // 2000 or later.
    std::function<QString(const QString& year, const QString& month)> periodCheck;
    // When the command line leaves the input out: the values to run the job over, in turn;
    // nullopt with the cause in `error` when they cannot be found.
    std::function<std::optional<QStringList>(const Job&, QString* error)> eachWhenAbsent;
    // Steps on the screen: when the box receives the cursor, and when the user leaves it (for
    // the period: when the month is accepted, or whenever the month box is left with
    // `whenMonthLeft`). The command runs every `left` step in order.
    Step entered, left;
    bool whenMonthLeft = false;
};

Input periodInput(const QString& label = QString(), const QString& labelName = QStringLiteral("inputLabel"));

// Messages alone; a report to print; rows (Job::table) the command prints in the dump format;
// rows (Job::rows of Job::work()) written to a workbook; a picture of what the steps prepared
// (Job::prepared), drawn by the painter `Operation::painter` names into the PNG file of the input
// "out".
enum class Produces { Messages, Report, Rows, Workbook, Picture };

struct Operation {
    QString id;         // the menu bar's id
    QString title;      // the screen's caption
    QString objectName; // the screen's
    Produces produces = Produces::Messages;
    std::vector<Input> inputs;
    QStringList reads;  // catalogue tables the report reads as they are when it is made
    QString printTable; // catalogue name of the scratch table the steps build, if any

    // Its screen is a class of its own (an interactive grid) that runs the declared steps; the
    // bar opens that one.
    bool ownScreen = false;
    // A subcommand alone: no menu bar runs it.
    bool commandOnly = false;
    // A workbook's layout, of its subsystem's own list (for queries/, a queries::Layout), bound
    // over Job::work() and the tables of `reads`.
    int layout = -1;
    // The screen: a status line (none when `status` is empty), above the boxes or under them;
    // its messages' status lines shown there, and also handed on when `statusAlso`.
    QString status;
    QString heading; // a large caption above everything, none when empty
    QString prompt;  // a caption above the boxes (objectName "promptLabel"), none when empty
    bool statusFirst = false;
    bool statusAlso = true;
    int statusWidth = 320;
    QString escLine;     // under the status line: Esc in the period boxes closes the screen
    bool queued = false; // the period's step runs after the focus move that accepted it
    QStringList buttons; // the preview, print and end buttons' captions (reports)
    // A code table shown whole in a read-only grid above the buttons (the code lists).
    struct View {
        QString table; // catalogue name; read into Job::table when the screen opens
        QString title;
        QStringList columns; // field names, shown under their own names
        std::vector<int> widths;
        int minWidth = 0, minHeight = 0;
    };
    std::optional<View> view;

    // The subcommand: `command` (with the word `form` after it, when one command has several
    // forms) runs the `left` steps, then makes the report. Empty: no subcommand of its own.
    QString command, form;
    // Where its form stands in its command's usage, and its print layout in the list of the
    // built-in ones (lowest first; declaration order among equals).
    int usageOrder = 0, layoutOrder = 0;
    // A print's built-in layout (`tessaline print layout NAME` writes it out).
    std::function<report::Layout()> printLayout;
    bool writes = true; // holds the folder's lock while it runs
    // Reads under the folder's lock shared with other readers, so no writer changes what it
    // reads meanwhile (`writes` false).
    bool readsLocked = false;
    bool statusPrinted = false; // the command prints its status lines
    // A job that deletes: its questions need `--yes` on the command line (answered no without).
    bool asks = false;
    // A catalogue table held for sole use while the screen is open (and the command runs);
    // the screen does not open when it cannot be had.
    QString holds;
    // A job without inputs: runs at once when its bar is chosen, without a screen.
    Step atOnce;
    // Options of the other operations of its form it takes and leaves unused.
    QStringList tolerated;
    // On the command line, before the steps: a message when the job cannot start (exit code 1).
    std::function<QString(const Job&)> commandRefusal;
    // The session's saved values (by name, e.g. "dyldyh") the steps read and set, in Job::notes.
    QStringList saved;
    // On the screen, a table of `reads` that cannot be read is empty for the report, without a word.
    bool readsQuietly = false;
    // A catalogue table read whole into Job::table before the steps (a code list's export).
    QString source;

    // Rows: the command prints these columns of Job::table, under a line of their headings unless
    // `headed` is false; without columns, the table in the dump format.
    struct Column {
        QString heading;
        std::function<QString(const Job&, int row)> cell;
    };
    std::vector<Column> columns;
    bool headed = true;
    // On the command line: the scratch table is the folder's file (made when missing), held for
    // sole use while the command runs; the steps save it. A screen of its own holds its own.
    bool printTableFile = false;
    // Tables the columns look names up in: on the command line one that cannot be read only
    // leaves the names out.
    QStringList lookups;

    // The report over the job as it stands; null when there is nothing to print (with the
    // cause in `error`, empty when a step said it already).
    std::function<ReportPtr(Job&, QString* warning, QString* error)> report;
    // On the command line, when set and no input stands for several values: in place of the
    // steps and `report`, the report made as its lines come (a print table too long to hold
    // whole), its pages written as they are drawn; null as for `report`.
    std::function<std::unique_ptr<report::StreamedReport>(Job&, QString* warning, QString* error)> streamedReport;

    // Picture: the painter that draws it, and the lines the command prints once it is written
    // (the file's path after them).
    QString painter;
    std::function<QStringList(const Job&)> pictureLines;
};

// Draws a picture's prepared figures into a PNG file; false with the cause in `error`. Drawing
// needs the GUI libraries, which the logic does not link: the screens register their painters.
using PaintFn = std::function<bool(const Job&, const QString& path, QString* error)>;
struct Painter {
    Painter(const QString& name, PaintFn paint);
};
// The painter registered under `name`; nullptr when none is.
const PaintFn* painter(const QString& name);

// One declared operation; registered when the program starts.
struct Declaration {
    explicit Declaration(Operation op);
};

// Every declared operation, in order of declaration within each subsystem.
const std::vector<const Operation*>& all();
// The operation of a menu bar; nullptr when none is declared for it.
const Operation* find(const QString& id);
// The operations of a subcommand, of one form of it.
std::vector<const Operation*> ofCommand(const QString& command, const QString& form = QString());

// Saves the table the job built into its file, when it has one: a failure is the command's
// error on standard error, and the screen's message; stopped then.
Outcome saveWork(Job& job);
// The command line of an operation's form, after its name (and form word): options given,
// positional arguments.
struct CommandLine {
    QStringList positional;
    QHash<QString, QString> options;
};
// Of `candidates` (the operations of one form), the one the options call for: of those whose
// required options are all given and that take every option given, the one with the most
// required options. nullptr when none is.
const Operation* choose(const std::vector<const Operation*>& candidates, const CommandLine& line);
// The job's inputs from a command line: YEAR MONTH and the options. An empty text, or the
// message of a value an input refuses.
QString fill(const Operation& op, const CommandLine& line, Job& job);
// Runs the `left` steps in input order, then `atOnce`; false as soon as one stopped.
bool runSteps(const Operation& op, Job& job);
// The table of `Operation::holds` into the job, for sole use; false with the cause in `error`.
bool hold(const Operation& op, Job& job, QString* error);
// The `left` step of the input `key`, run over `job` (a screen of its own runs the declared job so).
Outcome runStep(const Operation& op, const QString& key, Job& job);
// The number of positional arguments of its command line (YEAR MONTH count two).
int positionalCount(const Operation& op);
// Of those, the ones it cannot do without.
int requiredPositionalCount(const Operation& op);
// The usage of an operation's form on the command line: "summarise YEAR MONTH [--code CODE]".
QString usage(const Operation& op);
// The usages of a command's forms, by `usageOrder`, each followed by `after` and joined by " | ";
// the operations of one form are one usage (an option required by only some of them is shown
// optional), and forms next to each other that differ only in their word are one:
// "export codes|teams OUT.xlsx".
QString usages(const std::vector<const Operation*>& ops, const QString& after = QString());
// The built-in print layouts of the declared prints, by `layoutOrder`, each once.
std::vector<report::Layout> printLayouts();

} // namespace tess::ops
