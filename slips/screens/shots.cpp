// SPDX-License-Identifier: GPL-3.0-or-later
// Shots of both slip screens with a slip open: a month of the folder's own data when it has
// one, else a small folder made for the picture.

#include "shell/shots.h"
#include "store/fields.h"
#include "slips/slipbook.h"
#include "slips/screens/slipscreen.h"
#include "store/catalogue.h"
#include "store/files.h"
#include "shell/session.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace tess::slips {
namespace {

// What shoot needs to fill a screen: the folder to work on, which may be the temporary one, the
// month, and the number of the slip to show.
struct Sample {
    AppDir dir;
    Period period;
    QString slip;
};

// The latest month slip file of the folder, and a slip of it (one with an adjustment line
// when `adjustment`).
std::optional<Sample> latestMonth(const AppDir& dir, bool adjustment) {
    // A name such as 2005wz3.dbf yields year 2005 and month 3, in upper or lower case.
    static const QRegularExpression name(QStringLiteral("^(\\d{4})wz(\\d{1,2})\\.dbf$"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::optional<Period> best;
    for (const QString& f : QDir(dir.data()).entryList(QDir::Files)) {
        const auto m = name.match(f);
        if (!m.hasMatch()) continue;
        const Period p{m.captured(1).toInt(), m.captured(2).toInt()};
        // The pattern also lets through months such as 0 or 13, so the range is tested here. Of
        // two files for the same month the first one listed stays.
        if (p.month >= 1 && p.month <= 12 && (!best || p.number() > best->number())) best = p;
    }
    if (!best) return std::nullopt;
    // Only the latest month is tried. If its file cannot be opened or has no rows, the caller
    // turns to the sample folder, not to an older month.
    auto t = Table::open(monthSlipPath(dir, *best), OpenMode::ReadOnly, nullptr);
    if (!t || t->rowCount() == 0) return std::nullopt;
    // The first row's slip is the default, and it stays when an adjustment is wanted but the month
    // has none.
    QString slip = t->trimmed(0, fld::料单编号);
    if (adjustment)
        for (int r = 0; r < t->rowCount(); ++r)
            if (isAdjustment(*t, r)) {
                slip = t->trimmed(r, fld::料单编号);
                break;
            }
    return Sample{dir, *best, slip};
}

// A folder of its own for the picture, so nothing is written where the shots were asked for.
AppDir sampleFolder() {
    // QTemporaryDir removes its folder when destroyed, so the static pointer keeps it until the
    // program ends. A second shot gets the same folder back, already filled.
    static std::unique_ptr<QTemporaryDir> tmp;
    if (tmp) return AppDir(tmp->path());
    tmp = std::make_unique<QTemporaryDir>();
    const AppDir dir(tmp->path());
    catalogue::init(dir, nullptr, nullptr);
    // Values go in by column position, so each row must follow the field order of its table. A
    // table that cannot be opened is left unfilled.
    auto fill = [&](const char16_t* table, const std::vector<QStringList>& rows) {
        auto t = Table::open(catalogue::pathOf(dir, QStringView(table)), OpenMode::Exclusive, nullptr);
        if (!t) return;
        for (const QStringList& r : rows) {
            const int row = t->appendBlank();
            for (int i = 0; i < r.size(); ++i) t->setFromText(row, i, r[i], nullptr);
        }
        t->save(nullptr);
    };
    // The codes 0101001, 0202001, 3 and 012 in these three tables are the ones the slip lines
    // below refer to; change them together.
    fill(u"kmdmku", {{"0101001", "圆钢", "Φ12", "吨", "YG"}, {"0202001", "普通硅酸盐水泥", "P.O42.5", "吨", "SN"}});
    fill(u"sgdwku", {{"3", "第三施工队"}});
    fill(u"hysbmku", {{"012", "东方建材贸易有限公司", "DFJC"}});
    Table m = catalogue::blank(u"wzku");
    // Here values are matched to fields by name: each row below must hold twelve texts in exactly
    // this order.
    const QStringList cols = {fld::料单编号, fld::日期, fld::摘要, fld::材料编号, fld::单价,   fld::队伍编号,
                              fld::收支,     fld::数量, fld::金额, fld::收料人,   fld::发料人, fld::HYSBH};
    // The amounts are price times quantity: 4150 × 2.5 = 10375.00 and 386.5 × 12 = 4638.00. The
    // third line, 调价, has no price or quantity, only an amount of 150.00.
    for (const QStringList& r : std::vector<QStringList>{
             {"000101", "2005-03-07", "购入", "0101001", "4150", "3", "收", "2.5", "10375.00", "张明", "李华", "012"},
             {"000101", "2005-03-07", "购入", "0202001", "386.5", "3", "收", "12", "4638.00", "张明", "李华", "012"},
             {"000101", "2005-03-07", "调价", "0202001", "0", "3", "收", "0", "150.00", "张明", "李华", "012"}}) {
        const int row = m.appendBlank();
        for (int i = 0; i < cols.size(); ++i) m.setFromText(row, m.fieldIndex(cols[i]), r[i], nullptr);
    }
    // The month and slip number 000101 must agree with the fallback Sample in shoot, which asks
    // for them without looking into the file.
    m.saveAs(QDir(dir.data()).filePath(Period{2005, 3}.slipFile()), nullptr);
    return dir;
}

// Prefers the folder's own data and makes the sample only when latestMonth finds none. The screen
// is opened before the slip is put into it, and is returned still open for the shot runner to grab
// and close.
QWidget* shoot(shell::ShotContext& c, SlipScreen::Mode mode) {
    auto sample = latestMonth(c.dir, mode == SlipScreen::Mode::Adjustment);
    if (!sample) sample = Sample{sampleFolder(), Period{2005, 3}, QStringLiteral("000101")};
    shell::session().lockForLogin();
    auto* s = new SlipScreen(mode, sample->dir);
    s->open();
    s->showSlipForShot(sample->period, sample->slip);
    return s;
}

// Constructing these objects registers the shots during static initialisation; the lambdas, and
// with them any sample folder, run only when a picture is made.
const shell::ShotRegistration entryShot{"slips.entry-slip",
                                        [](shell::ShotContext& c) { return shoot(c, SlipScreen::Mode::Ordinary); }};
const shell::ShotRegistration adjustShot{"slips.adjust-slip",
                                         [](shell::ShotContext& c) { return shoot(c, SlipScreen::Mode::Adjustment); }};

} // namespace
} // namespace tess::slips
