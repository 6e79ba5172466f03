// SPDX-License-Identifier: GPL-3.0-or-later
// Material, team and supplier codes: names from the vocabulary, fitted to the catalogue's widths.

#include "demo/generator.h"
#include "store/fields.h"

namespace tess::demo::detail {

// Fills the shared lists that the const table makers below read: build must come first, and once
// only, since each make step appends to its list. Materials need qtyDecimals_ set beforehand. The
// make steps draw from the same rng_, so changing their order changes the data that follows.
// Materials are fitted to their field widths as they are made; team and supplier texts are mostly
// kept whole and cut when their tables are written.
bool Generator::build(QString* error) {
    // Widths come from the catalogue, so every text made fits the files init creates.
    auto km = emptyTable(u"kmdmku", error);
    auto wz = emptyTable(u"wzku", error);
    if (!km || !wz) return false;
    // The smaller of the two limits keeps the exponent kQtyScale - qtyDecimals_ in makeMaterials
    // from going negative.
    qtyDecimals_ = std::min(kQtyScale, fieldDecimals(*wz, wz->fieldIndex(u"数量")));
    makeMaterials(*km);
    makeTeams(*wz);
    makeSuppliers();
    return true;
}

std::optional<Table> Generator::kmdmku(QString* error) const {
    auto t = emptyTable(u"kmdmku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("kmdmku"));
    const int code = c("材料编号"), name = c("材料名称"), spec = c("规格"), unit = c("单位"), jm = c("JM");
    if (!c.check(error)) return std::nullopt;
    Rows w(*t);
    std::size_t m = 0;
    // Class rows stand before their materials: 01, 0101, 0101001 …, 0102, …, 02, …
    for (const ClassRow& cr : classRows_) {
        // Codes compare as text, so 0101 sorts before 0101001 and 0101001 before 0102: the loop
        // writes what is left of the previous class, then the new class row follows. This needs
        // materials_ sorted by code and classRows_ in ascending order.
        while (m < materials_.size() && materials_[m].code < cr.code)
            putMaterial(w, *t, materials_[m++], code, name, spec, unit, jm);
        const int r = t->appendBlank();
        w.text(r, code, cr.code);
        w.text(r, name, cr.name);
        w.text(r, jm, cr.jm);
    }
    while (m < materials_.size()) putMaterial(w, *t, materials_[m++], code, name, spec, unit, jm);
    // The single writes are not checked one by one; done decides at the end whether the table is
    // handed out.
    if (!w.done(error)) return std::nullopt;
    return t;
}

std::optional<Table> Generator::sgdwku(QString* error) const {
    auto t = emptyTable(u"sgdwku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("sgdwku"));
    const int no = c("队伍编号"), name = c("队伍名称"), boss = c("法人代表"), mobile = c("手机号码"),
              office = c("办公电话"), pager = c("bp机号杩"), project = c("承包工程");
    if (!c.check(error)) return std::nullopt;
    Rows w(*t);
    for (std::size_t i = 0; i < teams_.size(); ++i) {
        const Team& tm = teams_[i];
        const int r = t->appendBlank();
        // The number is the position plus one, the same number makeTeams puts into teamPick_ and
        // departmentPick_.
        w.number(r, no, std::int64_t(i + 1), 0);
        w.text(r, name, fitBytes(tm.name, fieldWidth(*t, name)));
        w.text(r, boss, fitBytes(tm.boss, fieldWidth(*t, boss)));
        w.text(r, mobile, fitBytes(tm.mobile, fieldWidth(*t, mobile)));
        w.text(r, office, fitBytes(tm.office, fieldWidth(*t, office)));
        w.text(r, pager, fitBytes(tm.pager, fieldWidth(*t, pager)));
        w.text(r, project, fitBytes(tm.project, fieldWidth(*t, project)));
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

std::optional<Table> Generator::hysbmku(QString* error) const {
    auto t = emptyTable(u"hysbmku", error);
    if (!t) return std::nullopt;
    Cols c(*t, QStringLiteral("hysbmku"));
    const int no = c("hysbh"), name = c("hysmc"), jm = c("hysjm");
    if (!c.check(error)) return std::nullopt;
    Rows w(*t);
    for (const Supplier& s : suppliers_) {
        const int r = t->appendBlank();
        w.text(r, no, s.number);
        w.text(r, name, fitBytes(s.name, fieldWidth(*t, name)));
        w.text(r, jm, fitBytes(s.jm, fieldWidth(*t, jm)));
    }
    if (!w.done(error)) return std::nullopt;
    return t;
}

// Writes the texts as they stand, because makeMaterials has already fitted name, spec, unit and
// short code to this table's widths.
void Generator::putMaterial(Rows& w, Table& t, const Material& m, int code, int name, int spec, int unit, int jm) {
    const int r = t.appendBlank();
    w.text(r, code, m.code);
    w.text(r, name, m.name);
    w.text(r, spec, m.spec);
    w.text(r, unit, m.unit);
    w.text(r, jm, m.jm);
}

// The short code: the name's initials and the last number of the 规格 text ("YG12").
QString Generator::shortCode(const char* initials, const QString& spec, int width) {
    // Reads from the right: text after the last number is passed over, a point inside the number
    // is dropped, and any other character ends it. "DN2.5mm" gives "25". Only ASCII digits count,
    // as isDigit also accepts digits of other scripts.
    QString digits;
    for (int i = int(spec.size()) - 1; i >= 0; --i) {
        const QChar ch = spec[i];
        if (ch.isDigit() && ch.unicode() < 128)
            digits.prepend(ch);
        else if (ch == QLatin1Char('.') && !digits.isEmpty())
            continue;
        else if (!digits.isEmpty())
            break;
    }
    QString s = u8(initials).toUpper() + digits;
    // Cutting from the right loses digits before initials.
    return s.left(std::min(10, width));
}

// Works in four passes: list every item and specification by subclass, share out the total, make
// the materials, then sort them and build the pickers.
void Generator::makeMaterials(const Table& km) {
    const int wName = fieldWidth(km, km.fieldIndex(fld::材料名称));
    const int wSpec = fieldWidth(km, km.fieldIndex(fld::规格));
    const int wUnit = fieldWidth(km, km.fieldIndex(fld::单位));
    const int wJm = fieldWidth(km, km.fieldIndex(fld::JM));

    struct Sub {
        int cls;
        const vocab::SubClass* def;
        std::vector<std::pair<const vocab::Item*, QString>> plain; // item × specification
        int count = 0;
    };
    std::vector<Sub> subs;
    const auto& classes = vocab::classes();
    for (std::size_t ci = 0; ci < classes.size(); ++ci) {
        classRows_.push_back({u8(classes[ci].code), u8(classes[ci].name), u8(classes[ci].jm)});
        for (const auto& sc : classes[ci].subs) {
            Sub s{int(ci), &sc, {}};
            // The split keeps empty parts, so an item without specifications still gives one
            // entry.
            for (const auto& it : sc.items)
                for (const QString& sp : u8(it.specs).split(QLatin1Char('|'))) s.plain.emplace_back(&it, sp);
            subs.push_back(std::move(s));
            classRows_.push_back({u8(sc.code), u8(sc.name), u8(sc.jm)});
        }
    }
    // Spread the materials over the level-2 classes; a class holds at most 999 codes.
    const int total = materialCount(scale_);
    // Dealing in turn keeps the counts within one of each other: 10 materials over 4 subclasses
    // give 3, 3, 2, 2.
    for (int i = 0; i < total; ++i) subs[std::size_t(i) % subs.size()].count++;

    // The smallest step the quantity field can hold, counted in units of the kQtyScale-th decimal.
    const std::int64_t fieldStep = pow10(kQtyScale - qtyDecimals_);
    const auto& tags = vocab::variantTags();
    for (const Sub& s : subs) {
        // The code suffix has three digits; a 1000 would widen the code and sort between 100 and
        // 101. Any surplus is dropped, so fewer than total materials may result.
        const int n = std::min(999, s.count);
        for (int k = 0; k < n; ++k) {
            const auto& [item, spec] = s.plain[std::size_t(k) % s.plain.size()];
            // Once every plain entry is used, the list starts again as the next variant: with 4
            // entries, k = 9 takes entry 1 as variant 2.
            const int variant = k / int(s.plain.size());
            Material m;
            m.cls = s.cls;
            m.code = u8(s.def->code) + QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'));
            m.name = fitBytes(u8(item->name), wName);
            QString sp = spec;
            if (variant > 0) {
                const int tag = (variant - 1) % int(tags.size());
                // When the tags run out they repeat with a number: with 3 tags, variant 5 gets the
                // second tag followed by 2.
                const int round = (variant - 1) / int(tags.size());
                sp += QLatin1Char(' ') + u8(tags[std::size_t(tag)]);
                if (round > 0) sp += QString::number(round + 1);
            }
            m.spec = fitBytes(sp, wSpec);
            m.unit = fitBytes(u8(item->unit), wUnit);
            // Uses the specification without its variant tag, so the variants of one entry share a
            // short code.
            m.jm = shortCode(item->jm, spec, wJm);
            const int specIndex = int(std::size_t(k) % s.plain.size());
            // In cents, never below 1. Neighbouring entries differ by 3 percent steps: price 20 at
            // specIndex 7 gives 2120 before the random factor.
            m.price = std::max<std::int64_t>(
                1, std::llround(item->price * 100.0 * (1.0 + 0.03 * (specIndex % 5)) * rng_.range(0.9, 1.1)));
            m.step = std::max(fieldStep, pow10(kQtyScale - std::min(item->decimals, qtyDecimals_)));
            // Rounded to whole steps and at least one: lot 12 with factor 1.2 is 14400, which at
            // step 1000 becomes 14000.
            m.lot = std::max<std::int64_t>(
                m.step, std::llround(item->lot * 1000.0 * rng_.range(0.6, 1.4) / double(m.step)) * m.step);
            // The plain specifications move most; the further variants seldom, some never.
            const double base = variant == 0 ? 1.0 : 0.35 / std::pow(double(variant), 0.7);
            // A weight of zero also matters in openingBalances, where such a material has stock
            // with a chance of 0.15 instead of 0.9.
            m.weight = rng_.chance(variant == 0 ? 0.05 : 0.3) ? 0.0 : base * rng_.range(0.1, 1.0);
            materials_.push_back(std::move(m));
        }
    }
    // Must come before the pickers are filled: they store positions in materials_, which a later
    // sort would make wrong.
    std::sort(materials_.begin(), materials_.end(),
              [](const Material& a, const Material& b) { return a.code < b.code; });
    classPick_.assign(classes.size(), Picker{});
    for (std::size_t i = 0; i < materials_.size(); ++i) {
        popular_.add(int(i), materials_[i].weight);
        classPick_[std::size_t(materials_[i].cls)].add(int(i), materials_[i].weight);
    }
    if (popular_.empty()) popular_.add(0, 1);
    for (std::size_t c = 0; c < classPick_.size(); ++c) {
        if (!classPick_[c].empty()) continue;
        // A class whose picker is empty offers all its materials equally; a class with no
        // materials falls back to position 0, whatever class that belongs to.
        for (std::size_t i = 0; i < materials_.size(); ++i)
            if (materials_[i].cls == int(c)) classPick_[c].add(int(i), 1);
        if (classPick_[c].empty()) classPick_[c].add(0, 1);
    }
}

QString Generator::phone(const char* prefix, int digits) {
    QString s = u8(prefix);
    for (int i = 0; i < digits; ++i) s += QChar(u'0' + rng_.below(10));
    return s;
}

void Generator::makeTeams(const Table& wz) {
    // The width comes from the slip table, not the team table, because takers and keepers are
    // names for slips.
    const int wTaker = fieldWidth(wz, wz.fieldIndex(fld::收料人));
    const int n = teamCount(scale_);
    const auto& names = vocab::teams();
    const auto& projects = vocab::projects();
    static const char* mobilePrefixes[] = {"139", "138", "137", "135", "158", "159", "186", "189", "133", "150"};
    for (int i = 0; i < n; ++i) {
        Team t;
        if (i < int(names.size())) {
            t.name = u8(names[std::size_t(i)].name);
            t.department = names[std::size_t(i)].projectDepartment;
        } else {
            // Counts from 1 after the listed names: with 12 names, i = 12 becomes team 1 of this
            // series.
            t.name = QStringLiteral("第%1施工队").arg(i - int(names.size()) + 1);
        }
        t.boss = person();
        // The bound 10 is the number of prefixes in the array; change both together.
        t.mobile = phone(mobilePrefixes[rng_.below(10)], 8);
        t.office = phone("0571-8", 7);
        t.pager = rng_.chance(0.3) ? phone("126-", 7) : QString();
        t.project = u8(projects[std::size_t(i) % projects.size()]);
        // A braced list is evaluated left to right, so the order of the draws is fixed, unlike
        // that of function arguments.
        t.takers = {fitBytes(person(), wTaker), fitBytes(person(), wTaker)};
        teams_.push_back(std::move(t));
    }
    for (int i = 0; i < n; ++i) {
        // The pickers hold team numbers from 1, not positions in teams_. An ordinary team weighs
        // three times a project department.
        teamPick_.add(i + 1, teams_[std::size_t(i)].department ? 1.0 : 3.0);
        if (teams_[std::size_t(i)].department) departmentPick_.add(i + 1, 1.0);
    }
    if (departmentPick_.empty()) departmentPick_.add(1, 1.0);
    keepers_ = {fitBytes(person(), wTaker), fitBytes(person(), wTaker), fitBytes(person(), wTaker)};
}

void Generator::makeSuppliers() {
    const auto& classes = vocab::classes();
    const auto& prefixes = vocab::supplierPrefixes();
    const auto& forms = vocab::companyForms();
    const int n = supplierCount(scale_);
    const int kinds = int(classes.size());
    // Distinct names: walk prefix × class in a stride prime to the count, visiting every pair once
    // and every class early.
    const int pairs = int(prefixes.size()) * kinds;
    int k = rng_.below(pairs);
    for (int i = 0; i < n; ++i) {
        // The stride 5 reaches every pair only while pairs is not a multiple of 5. With 7 prefixes
        // and 8 classes, starting at 3, the classes run 3, 0, 5, 2, 7, 4, 1, 6.
        const int pair = (k + i * 5) % pairs;
        const int round = i / pairs;
        const auto& pre = prefixes[std::size_t(pair / kinds)];
        const int cls = pair % kinds;
        Supplier s;
        s.number = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        s.cls = (cls == kinds - 1) ? -1 : cls; // the last class's suppliers sell building materials of every kind
        // From the second lap on, the pairs repeat, so the lap number goes into the name to keep
        // it distinct: 2 on the second lap.
        QString city = round > 0 ? QString::number(round + 1) : QString();
        s.name = u8(pre.text) + city + u8(classes[std::size_t(cls)].supplierWord) + u8(rng_.pick(forms));
        s.jm = u8(pre.jm) + u8(classes[std::size_t(cls)].supplierJm);
        suppliers_.push_back(std::move(s));
    }
    supplierOf_.assign(classes.size(), Picker{});
    for (std::size_t i = 0; i < suppliers_.size(); ++i) {
        const double w = 0.3 + rng_.unit(); // some suppliers deliver much more than others
        if (suppliers_[i].cls < 0) {
            // A supplier of every kind joins each class's picker at a reduced weight, so the
            // specialists are favoured.
            for (auto& p : supplierOf_) p.add(int(i), w * 0.3);
        } else {
            supplierOf_[std::size_t(suppliers_[i].cls)].add(int(i), w);
        }
    }
    // A class that no supplier serves falls back to the first supplier, so its picker is not left
    // empty.
    for (auto& p : supplierOf_)
        if (p.empty()) p.add(0, 1);
}

} // namespace tess::demo::detail
