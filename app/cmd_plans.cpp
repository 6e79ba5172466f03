// tessaline plan-analysis YEAR MONTH [--team N]: the plans up to the month against the
// cumulative receipts (or, with a team, that team's cumulative issues) into cljhclku, as the
// screens compute them, printed one material a line.

#include "app/commands.h"
#include "plans/analysis.h"
#include "shell/consolemessages.h"
#include "store/catalogue.h"

#include <QFileInfo>

namespace tess::app {
namespace {

constexpr const char* kUsage = "[--app-dir DIR] plan-analysis YEAR MONTH [--team N]";

class PrintedMessages : public Messages {
public:
    Answer show(const QString& text, BoxKind kind, const QString&) override {
        out(text);
        return shell::defaultAnswer(kind);
    }
};

std::optional<Table> openTable(const AppDir& dir, QStringView name, OpenMode mode, QString* error) {
    const QString path = catalogue::pathOf(dir, name);
    if (!QFileInfo::exists(path) && !Table::create(path, catalogue::find(name)->fields, error)) return std::nullopt;
    return Table::open(path, mode, error);
}

int runPlanAnalysis(const Invocation& inv) {
    const QStringList& a = inv.args;
    if (a.size() != 2 && !(a.size() == 4 && a[2] == QLatin1String("--team")))
        return usageError(QString::fromUtf8(kUsage));
    if (!Period::fromBoxes(a[0], a[1])) {
        err(QStringLiteral("年份须为 2000 年以后的四位数，月份须为 1 到 12"));
        return 2;
    }
    std::optional<int> team;
    if (a.size() == 4) {
        bool ok = false;
        const int n = a[3].toInt(&ok);
        if (!ok || n < 0 || n > 99) {
            err(QStringLiteral("队伍编号须为 0 到 99 的整数"));
            return 2;
        }
        team = n;
    }
    const AppDir dir = inv.appDir();
    QString error;
    auto cljhku = openTable(dir, u"cljhku", OpenMode::ReadOnly, &error);
    auto cljhclku = cljhku ? openTable(dir, u"cljhclku", OpenMode::Exclusive, &error) : std::nullopt;
    if (!cljhclku) {
        err(error);
        return 1;
    }
    PrintedMessages messages;
    if (plans::monthAnalysis(dir, a[0], a[1], team, *cljhku, *cljhclku, messages) != plans::Outcome::Done) return 1;
    if (!cljhclku->save(&error)) {
        err(error);
        return 1;
    }
    auto kmdmku = Table::open(catalogue::pathOf(dir, u"kmdmku"), OpenMode::ReadOnly, nullptr);
    out(QStringLiteral("材料编号\t材料名称\t累计设计量\t累计进货量\t差量"));
    const Table& t = *cljhclku;
    const int code = t.fieldIndex(u"材料编号"), planned = t.fieldIndex(u"sjsl"), received = t.fieldIndex(u"ljsrsl");
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString c = t.trimmed(r, code);
        const int m = kmdmku ? kmdmku->findFirst(0, c) : -1;
        const Decimal diff = t.number(r, planned) - t.number(r, received);
        out(QStringList{c, m >= 0 ? kmdmku->trimmed(m, 1) : QString(), t.display(r, planned).trimmed(),
                        t.display(r, received).trimmed(), QString::fromStdString(diff.toString())}
                .join(QLatin1Char('\t')));
    }
    return 0;
}

const Registration reg{"plan-analysis", kUsage, runPlanAnalysis};

} // namespace
} // namespace tess::app
