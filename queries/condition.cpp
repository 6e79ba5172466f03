// SPDX-License-Identifier: GPL-3.0-or-later
#include "queries/condition.h"

#include "queries/bytematch.h"
#include "store/gbk.h"
#include "store/messages.h"

#include <QDate>

#include <limits>
#include <vector>

namespace tess::queries {

namespace cond {

// Compiles a typed search condition into a tree and evaluates it on table rows. Lexer cuts the
// text into tokens; Parser builds Nodes from them, resolving field names against the table and
// checking types on the way; Condition then shares the finished tree with the predicates it hands
// out. Node::eval walks the tree for a row and carries an ok flag, so that a result resting on an
// overflowed figure counts as no match. Field positions are fixed while parsing, so a condition
// suits only tables with the layout it was parsed for.
enum class Type { Number, Text, Date, Logical };

QString typeName(Type t) {
    switch (t) {
    case Type::Number:
        return QStringLiteral("数值");
    case Type::Text:
        return QStringLiteral("字符");
    case Type::Date:
        return QStringLiteral("日期");
    case Type::Logical:
        return QStringLiteral("逻辑");
    }
    return {};
}

// On texts, Eq also accepts a right side that is a prefix of the left, while Exact wants the whole
// text. In is the $ operator, with the sought text on its left. Sub takes two operands, Neg one.
enum class Op { Or, And, Not, Eq, Exact, Ne, Lt, Le, Gt, Ge, In, Add, Sub, Mul, Neg };

// Only the member that belongs to `type` carries the result: b for Logical, n for Number, s for
// Text, d for Date. When ok is false none of them may be used.
struct Value {
    Type type = Type::Logical;
    bool ok = true; // false when it could not be worked out (overflow)
    bool b = false;
    Decimal n;
    QString s;
    QDate d;
};

} // namespace cond
using namespace cond;

// `type` is the type of the result and is settled while parsing, so eval needs no type checks. A
// Unary node uses only a, a Binary node a and b, a Field node `field`, a Const node `constant`.
struct Condition::Node {
    enum class Kind { Field, Const, Unary, Binary };
    Kind kind = Kind::Const;
    Type type = Type::Logical;
    Op op = Op::Or;
    int field = -1;
    Value constant;
    std::unique_ptr<Node> a, b;
    int depth = 1; // of the subtree: evaluation and clean-up recurse this deep
    // A text field against a text constant (=, <>, constant $ field): compared as stored GBK
    // bytes, so a year of lines is searched without decoding each one.
    int bytesField = -1;
    bool bytesFieldLeft = true; // the field is the left-hand side
    // The constant in GBK, already without trailing blanks.
    std::string bytesKey;

    Value eval(const Table& t, int row) const;
};

namespace {

using Node = Condition::Node;

QString rstrip(const QString& s) {
    int n = s.size();
    while (n > 0 && s[n - 1] == QLatin1Char(' ')) --n;
    return s.left(n);
}

// Gives a negative number, 0 or a positive number. Only x's type is looked at: the parser has
// already refused operands of different types.
int compareValues(const Value& x, const Value& y) {
    switch (x.type) {
    case Type::Number:
        return x.n < y.n ? -1 : (x.n == y.n ? 0 : 1);
    case Type::Text: {
        const int c = rstrip(x.s).compare(rstrip(y.s));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Two blank dates give 0 - 0 and are equal; a blank date against a real one gives 0 - 1 = -1.
    case Type::Date:
        // The blank date sorts before every date.
        if (!x.d.isValid() || !y.d.isValid()) return int(x.d.isValid()) - int(y.d.isValid());
        return x.d < y.d ? -1 : (x.d == y.d ? 0 : 1);
    case Type::Logical:
        return int(x.b) - int(y.b);
    }
    return 0;
}

// "=" on texts as the system compares them everywhere (non-exact): the left text equals a
// right text it begins with, so a code equals its class; trailing blanks count for neither.
// "==" compares the whole texts.
bool textEquals(const QString& left, const QString& right, bool exact) {
    const QString l = rstrip(left), r = rstrip(right);
    // The direction matters: "1201" = "12" holds, "12" = "1201" does not.
    return exact ? l == r : l.startsWith(r);
}

} // namespace

namespace {

std::string_view rstripBytes(std::string_view b) {
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return b;
}

} // namespace

// Works out this node for one row. A comparison marked by fastText is answered at once from the
// stored bytes; otherwise the children are evaluated first and combined. A child that could not be
// worked out makes its parent fail too, except where OR or AND is already decided by its left
// side.
Value Node::eval(const Table& t, int row) const {
    Value v;
    v.type = type;
    if (bytesField >= 0) {
        const std::string_view stored = t.bytes(row, bytesField);
        if (op == Op::In) {
            // gbkContains finds nothing for an empty key, which agrees with the general path for $
            // further down.
            v.b = gbkContains(stored, bytesKey);
            return v;
        }
        const std::string_view s = rstripBytes(stored), key = bytesKey;
        // Whole GBK characters from the start on both sides: a byte prefix is a character prefix.
        const bool equal = op == Op::Exact ? s == key : bytesFieldLeft ? s.starts_with(key) : key.starts_with(s);
        // For <> the result is turned round: equal == false is true exactly when the texts do not
        // match.
        v.b = equal == (op != Op::Ne);
        return v;
    }
    switch (kind) {
    case Kind::Const:
        return constant;
    case Kind::Field:
        switch (type) {
        case Type::Number:
            v.n = t.number(row, field);
            break;
        case Type::Text:
            v.s = t.text(row, field);
            break;
        case Type::Date:
            v.d = t.date(row, field);
            break;
        case Type::Logical:
            v.b = t.logical(row, field);
            break;
        }
        return v;
    case Kind::Unary: {
        const Value x = a->eval(t, row);
        v.ok = x.ok;
        if (op == Op::Not)
            v.b = !x.b;
        else if (x.n.units() == std::numeric_limits<std::int64_t>::min())
            v.ok = false; // no positive twin
        else
            v.n = -x.n;
        return v;
    }
    case Kind::Binary:
        break;
    }
    // The left side is evaluated first and may settle the result, so the right side is then never
    // looked at. A true left side of OR therefore holds even if the right side would overflow,
    // while an overflow on the left fails the whole even if the right side is true.
    if (op == Op::Or || op == Op::And) {
        const Value x = a->eval(t, row);
        if (!x.ok) {
            v.ok = false;
            return v;
        }
        if (op == Op::Or && x.b) {
            v.b = true;
            return v;
        }
        if (op == Op::And && !x.b) {
            v.b = false;
            return v;
        }
        // The left side was false for OR or true for AND, so the right side alone is the answer.
        const Value y = b->eval(t, row);
        v.ok = y.ok;
        v.b = y.b;
        return v;
    }
    const Value x = a->eval(t, row);
    const Value y = b->eval(t, row);
    if (!x.ok || !y.ok) {
        v.ok = false;
        return v;
    }
    switch (op) {
    case Op::Eq:
    case Op::Exact:
        // Texts need textEquals because = accepts a prefix; for the other types = and == mean the
        // same.
        v.b = x.type == Type::Text ? textEquals(x.s, y.s, op == Op::Exact) : compareValues(x, y) == 0;
        break;
    case Op::Ne:
        // The exact opposite of =, prefix rule included: "1201" <> "12" is false.
        v.b = x.type == Type::Text ? !textEquals(x.s, y.s, false) : compareValues(x, y) != 0;
        break;
    case Op::Lt:
        v.b = compareValues(x, y) < 0;
        break;
    case Op::Le:
        v.b = compareValues(x, y) <= 0;
        break;
    case Op::Gt:
        v.b = compareValues(x, y) > 0;
        break;
    case Op::Ge:
        v.b = compareValues(x, y) >= 0;
        break;
    case Op::In: {
        // Leading blanks stay part of the sought text. An empty one is refused explicitly, because
        // contains() would find it everywhere.
        const QString needle = rstrip(x.s);
        v.b = !needle.isEmpty() && y.s.contains(needle);
        break;
    }
    case Op::Add:
    case Op::Sub: {
        // Sums of ledger figures: exact, on the larger scale of the two.
        const int scale = std::max(x.n.scale(), y.n.scale());
        // Both numbers are brought to the same scale so that their units can be added directly:
        // 1.5 + 0.25 becomes 150 + 25 = 175 units at scale 2, which is 1.75.
        const auto p = x.n.rescaled(scale), q = y.n.rescaled(scale);
        if (!p || !q) {
            v.ok = false;
            break;
        }
        const std::int64_t pu = p->units(), qu = q->units();
        std::int64_t r;
        // The builtins return true when the result does not fit in 64 bits; r holds a wrapped
        // number then and is not used.
        const bool over = op == Op::Add ? __builtin_add_overflow(pu, qu, &r) : __builtin_sub_overflow(pu, qu, &r);
        if (over)
            v.ok = false;
        else
            v.n = Decimal(r, scale);
        break;
    }
    case Op::Mul: {
        // The digits after the point add up in a product: 1.25 * 0.5 asks for 2 + 1 = 3 of them,
        // enough for 0.625. Rounding comes in only when kMaxScale cuts the sum short.
        const int scale = std::min(x.n.scale() + y.n.scale(), Decimal::kMaxScale);
        const auto p = Decimal::mulRounded(x.n, y.n, scale);
        if (!p)
            v.ok = false;
        else
            v.n = *p;
        break;
    }
    // OR, AND, NOT and the minus sign were dealt with above, so a tree from the parser does not
    // get here.
    default:
        v.ok = false;
        break;
    }
    return v;
}

namespace {

// --- tokens

enum class Tok { End, Ident, Number, Text, Date, Logical, LParen, RParen, Op };

// Operators with several spellings are reduced to one, so the parser tests a single string: &&
// arrives as AND, # and != as <>. A Date token without a valid date is the blank date {}.
struct Token {
    Tok kind = Tok::End;
    QString text; // identifier, constant text, or the operator's canonical spelling
    Decimal number;
    QDate date;
    bool logical = false;
    int pos = 0;
};

// Full-width forms that a Chinese input method types, outside texts, as their ASCII forms.
QChar narrow(QChar c) {
    const ushort u = c.unicode();
    // The two ranges run in parallel 0xFEE0 apart: the full-width bracket 0xFF08 becomes 0x28, the
    // plain "(".
    if (u >= 0xFF01 && u <= 0xFF5E) return QChar(ushort(u - 0xFEE0));
    if (u == 0x3000) return QLatin1Char(' ');
    if (u == 0x3002) return QLatin1Char('.'); // 。
    return c;
}

// isLetter() is also true for Chinese characters, so a field name such as 材料编号 can be typed
// without quotes.
bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

class Lexer {
public:
    explicit Lexer(const QString& text) {
        src_.reserve(text.size());
        for (QChar c : text) src_ += c;
    }

    // Fills `out` with the tokens, closed by an End token that the parser relies on to stop. On
    // failure it returns false with the reason in `why`, and the tokens read so far stay in `out`.
    bool run(std::vector<Token>* out, QString* why) {
        int i = 0;
        const int n = int(src_.size());
        while (true) {
            while (i < n && narrow(src_[i]).isSpace()) ++i;
            Token t;
            t.pos = i;
            if (i >= n) {
                out->push_back(t);
                return true;
            }
            const QChar raw = src_[i];
            // Texts keep their characters exactly as typed.
            QChar close;
            if (raw == QLatin1Char('"'))
                close = QLatin1Char('"');
            else if (raw == QLatin1Char('\''))
                close = QLatin1Char('\'');
            else if (raw == QLatin1Char('['))
                close = QLatin1Char(']');
            else if (raw == QChar(0x201C))
                close = QChar(0x201D);
            else if (raw == QChar(0x2018))
                close = QChar(0x2019);
            if (!close.isNull()) {
                // The first matching mark ends the text and there is no escape, so a text that
                // contains one kind of mark has to be written between another kind.
                const int end = src_.indexOf(close, i + 1);
                if (end < 0) return fail(why, QStringLiteral("字符常量缺少结束符 %1").arg(close));
                t.kind = Tok::Text;
                t.text = src_.mid(i + 1, end - i - 1);
                out->push_back(t);
                i = end + 1;
                continue;
            }
            const QChar c = narrow(raw);
            // Looking past the end gives a null character, which is neither letter nor digit, so
            // the tests below may look ahead without checking the length.
            auto at = [&](int k) { return k < n ? narrow(src_[k]) : QChar(); };
            if (c == QLatin1Char('{')) {
                int end = i + 1;
                while (end < n && at(end) != QLatin1Char('}')) ++end;
                if (end >= n) return fail(why, QStringLiteral("日期常量缺少 }"));
                QString body;
                for (int k = i + 1; k < end; ++k) body += at(k);
                body = body.trimmed();
                // The caret is optional: {^2099-01-05} and {2099-01-05} mean the same date.
                if (body.startsWith(QLatin1Char('^'))) body = body.mid(1).trimmed();
                t.kind = Tok::Date;
                // Empty braces skip the checks and leave the date invalid, which is how a blank
                // date is written.
                if (!body.isEmpty()) {
                    body.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
                    const QStringList parts = body.split(QLatin1Char('-'));
                    // Set before any part is read, so parts[1] and parts[2] are touched only when
                    // there are exactly three. The year must have four characters: {99-1-5} is
                    // refused, {2099/1/5} is accepted.
                    bool ok = parts.size() == 3;
                    int y = 0, m = 0, d = 0;
                    if (ok) y = parts[0].toInt(&ok);
                    if (ok) m = parts[1].toInt(&ok);
                    if (ok) d = parts[2].toInt(&ok);
                    t.date = QDate(y, m, d);
                    if (!ok || !t.date.isValid() || parts[0].size() != 4)
                        return fail(why, QStringLiteral("日期常量 {%1} 不是有效日期").arg(quoted(body)));
                }
                out->push_back(t);
                i = end + 1;
                continue;
            }
            // A point may open a word such as .AND. or a number such as .5; the character after it
            // decides.
            if (c == QLatin1Char('.') && identStart(at(i + 1))) {
                // .AND. .OR. .NOT. .T. .F.
                int end = i + 1;
                QString word;
                while (end < n && identPart(at(end))) word += at(end++);
                // Without the closing point nothing has been consumed, and the point runs on to
                // the unknown-symbol message at the end of the loop.
                if (at(end) == QLatin1Char('.')) {
                    const QString w = word.toUpper();
                    if (w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT")) {
                        t.kind = Tok::Op;
                        t.text = w;
                    } else if (w == QLatin1String("T") || w == QLatin1String("Y") || w == QLatin1String("F") ||
                               w == QLatin1String("N")) {
                        t.kind = Tok::Logical;
                        t.logical = w == QLatin1String("T") || w == QLatin1String("Y");
                    } else {
                        return fail(why, QStringLiteral("不认识 .%1.").arg(quoted(word)));
                    }
                    out->push_back(t);
                    i = end + 1;
                    continue;
                }
            }
            // A sign is not part of the number: the minus becomes an operator token, and
            // parseUnary applies it.
            if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
                QString num;
                int k = i;
                while (k < n && at(k).isDigit()) num += at(k++);
                // A point belongs to the number only when a digit follows ("12.AND." is 12 AND).
                if (at(k) == QLatin1Char('.') && at(k + 1).isDigit()) {
                    num += QLatin1Char('.');
                    ++k;
                    while (k < n && at(k).isDigit()) num += at(k++);
                }
                const auto d = Decimal::parse(num.toStdString());
                if (!d || d->scale() > Decimal::kMaxScale)
                    return fail(why, QStringLiteral("数值 %1 无法识别").arg(quoted(num)));
                t.kind = Tok::Number;
                t.number = *d;
                out->push_back(t);
                i = k;
                continue;
            }
            if (identStart(c)) {
                int k = i;
                QString word;
                while (k < n && identPart(at(k))) word += at(k++);
                // The three words are reserved in any letter case, so a field with such a name
                // cannot be reached. Other words keep the case they were typed in.
                const QString w = word.toUpper();
                if (w == QLatin1String("AND") || w == QLatin1String("OR") || w == QLatin1String("NOT")) {
                    t.kind = Tok::Op;
                    t.text = w;
                } else {
                    t.kind = Tok::Ident;
                    t.text = word;
                }
                out->push_back(t);
                i = k;
                continue;
            }
            const QChar c2 = at(i + 1);
            // Both characters are already narrowed, so full-width operators match as well. The
            // two-character forms must be tried before the single ones, or <= would be read as <
            // followed by =.
            auto two = [&](const char* s) { return c == QLatin1Char(s[0]) && c2 == QLatin1Char(s[1]); };
            t.kind = Tok::Op;
            if (c == QLatin1Char('(')) {
                t.kind = Tok::LParen;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.kind = Tok::RParen;
                ++i;
            } else if (two("==")) {
                t.text = QStringLiteral("==");
                i += 2;
            } else if (two("<>") || two("!=")) {
                t.text = QStringLiteral("<>");
                i += 2;
            } else if (two("<=")) {
                t.text = QStringLiteral("<=");
                i += 2;
            } else if (two(">=")) {
                t.text = QStringLiteral(">=");
                i += 2;
            } else if (two("&&")) {
                t.text = QStringLiteral("AND");
                i += 2;
            } else if (two("||")) {
                t.text = QStringLiteral("OR");
                i += 2;
            } else if (c == QLatin1Char('#')) {
                t.text = QStringLiteral("<>");
                ++i;
            } else if (c == QLatin1Char('!')) {
                t.text = QStringLiteral("NOT");
                ++i;
            } else if (QStringLiteral("=<>$+-*").contains(c)) {
                t.text = QString(c);
                ++i;
            } else
                return fail(why, QStringLiteral("不认识的符号 %1").arg(raw));
            out->push_back(t);
        }
    }

private:
    static bool fail(QString* why, const QString& text) {
        if (why) *why = text;
        return false;
    }
    QString src_;
};

// --- parser

class Parser {
public:
    // Keeps references to both arguments, so the tokens and the table must outlive the parser.
    Parser(const std::vector<Token>& toks, const Table& table) : toks_(toks), table_(table) {}

    // Starts at the operator that binds loosest and goes down: OR, AND, NOT, comparison, plus and
    // minus, times, unary minus, single item. So A = 1 OR B = 2 AND C = 3 is read as A = 1 OR (B =
    // 2 AND C = 3). A null from any level means that error_ is set, and the callers just pass it
    // up.
    std::unique_ptr<Node> parseAll(QString* why) {
        auto root = parseOr();
        // parseComparison takes one comparison only, so in A = B = C the second = is left over and
        // reported here.
        if (root && peek().kind != Tok::End) error(QStringLiteral("多余的内容"));
        if (root && root->type != Type::Logical) error(QStringLiteral("条件的结果不是真或假"));
        // Tests error_ rather than root, because the two checks above record an error while root
        // is still set.
        if (!error_.isEmpty()) {
            if (why) *why = error_;
            return nullptr;
        }
        return root;
    }

private:
    // Deeper than any condition a person types, shallow enough for any stack.
    static constexpr int kMaxDepth = 200;

    // Counts one level of nesting while the parser is inside it.
    struct Nest {
        // Counting in the constructor and destructor keeps nesting_ right on every return path.
        explicit Nest(Parser& p) : p_(p) { ++p_.nesting_; }
        ~Nest() { --p_.nesting_; }
        bool tooDeep() const { return p_.nesting_ > kMaxDepth; }
        Parser& p_;
    };
    std::unique_ptr<Node> tooDeep() { return error(QStringLiteral("条件嵌套太深")); }
    // Checks the depth of the tree, which Nest does not see: a long chain without brackets adds a
    // level on the left with each operator. Comparisons of a field with a constant have depth 2,
    // so k of them joined by OR have depth k + 1; 199 pass with depth 200, and the 200th is
    // refused.
    std::unique_ptr<Node> limited(std::unique_ptr<Node> n) {
        if (!n) return n;
        n->depth = 1 + std::max(n->a ? n->a->depth : 0, n->b ? n->b->depth : 0);
        if (n->depth > kMaxDepth) return tooDeep();
        return n;
    }

    // pos_ stays within the list: the closing End token matches no operator and parsePrimary
    // refuses it, so nothing steps past it.
    const Token& peek() const { return toks_[pos_]; }
    bool isOp(const char* s) const { return peek().kind == Tok::Op && peek().text == QLatin1String(s); }
    // Keeps only the first error, the one closest to the cause, whatever the outer levels report
    // later. Returns null so that callers can report and leave in one statement.
    std::unique_ptr<Node> error(const QString& text) {
        if (error_.isEmpty()) error_ = text;
        return nullptr;
    }

    // Takes over both operands. Gives null, with the error recorded, when the new node would make
    // the tree too deep.
    std::unique_ptr<Node> binary(Op op, Type type, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Binary;
        n->op = op;
        n->type = type;
        n->a = std::move(a);
        n->b = std::move(b);
        return limited(std::move(n));
    }

    // The loop groups from the left, so A OR B OR C becomes (A OR B) OR C, and eval tries the
    // terms in the order typed.
    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (left && isOp("OR")) {
            ++pos_;
            auto right = parseAnd();
            if (!right) return nullptr;
            if (left->type != Type::Logical || right->type != Type::Logical)
                return error(QStringLiteral("OR 两边须是条件"));
            left = binary(Op::Or, Type::Logical, std::move(left), std::move(right));
            if (!left) return nullptr;
        }
        return left;
    }
    std::unique_ptr<Node> parseAnd() {
        auto left = parseNot();
        while (left && isOp("AND")) {
            ++pos_;
            auto right = parseNot();
            if (!right) return nullptr;
            if (left->type != Type::Logical || right->type != Type::Logical)
                return error(QStringLiteral("AND 两边须是条件"));
            left = binary(Op::And, Type::Logical, std::move(left), std::move(right));
            if (!left) return nullptr;
        }
        return left;
    }
    // NOT binds looser than a comparison: NOT A = 1 means NOT (A = 1). The nesting is checked
    // before the method calls itself, since a long row of NOTs would use up the stack before any
    // node exists for limited() to measure.
    std::unique_ptr<Node> parseNot() {
        if (isOp("NOT")) {
            const Nest nest(*this);
            if (nest.tooDeep()) return tooDeep();
            ++pos_;
            auto x = parseNot();
            if (!x) return nullptr;
            if (x->type != Type::Logical) return error(QStringLiteral("NOT 后须是条件"));
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->op = Op::Not;
            n->type = Type::Logical;
            n->a = std::move(x);
            return limited(std::move(n));
        }
        return parseComparison();
    }
    std::unique_ptr<Node> parseComparison() {
        auto left = parseSum();
        // Without an operator the operand is passed on as it is, which lets a logical field stand
        // alone as a condition.
        if (!left || peek().kind != Tok::Op) return left;
        static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq},  {"==", Op::Exact}, {"<>", Op::Ne},
                                                         {"<", Op::Lt},  {"<=", Op::Le},    {">", Op::Gt},
                                                         {">=", Op::Ge}, {"$", Op::In}};
        for (const auto& [spelling, op] : ops) {
            if (!isOp(spelling)) continue;
            // Copied before pos_ moves on, because the message below still needs the operator's
            // spelling.
            const QString shown = peek().text;
            ++pos_;
            auto right = parseSum();
            if (!right) return nullptr;
            // Nothing is converted between types: a text field against a bare number is an error,
            // not a comparison of digits.
            if (left->type != right->type)
                return error(QStringLiteral("%1 两边类型不同（%2与%3）")
                                 .arg(shown, typeName(left->type), typeName(right->type)));
            if (op == Op::In && left->type != Type::Text) return error(QStringLiteral("$ 只用于字符"));
            if (left->type == Type::Logical && op != Op::Eq && op != Op::Exact && op != Op::Ne)
                return error(QStringLiteral("逻辑值只能比较相等"));
            auto node = binary(op, Type::Logical, std::move(left), std::move(right));
            if (!node) return nullptr;
            // Done once per comparison while parsing, so eval only has to look at bytesField.
            fastText(*node);
            return node;
        }
        return left;
    }
    // Marks a comparison of a text field with a text constant for the byte path.
    static void fastText(Node& n) {
        // One side is enough, since parseComparison has already made sure that both have the same
        // type.
        if (n.a->type != Type::Text) return;
        const Node* field = nullptr;
        const Node* constant = nullptr;
        if (n.op == Op::In) {
            // Only constant $ field fits, because the byte search looks for the key inside the
            // stored field. A field $ constant takes the general path.
            if (n.a->kind == Node::Kind::Const && n.b->kind == Node::Kind::Field) {
                constant = n.a.get();
                field = n.b.get();
            }
        } else if (n.op == Op::Eq || n.op == Op::Exact || n.op == Op::Ne) {
            if (n.a->kind == Node::Kind::Field && n.b->kind == Node::Kind::Const)
                field = n.a.get(), constant = n.b.get();
            else if (n.b->kind == Node::Kind::Field && n.a->kind == Node::Kind::Const)
                field = n.b.get(), constant = n.a.get();
        }
        if (!field) return;
        // Trailing blanks count for neither comparison (nor for $, as the general path has it).
        QString text = constant->constant.s;
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        std::string key;
        // A character GBK lacks cannot be in any field: keep the general path, which finds nothing.
        if (!gbk::encode(text, key)) return;
        n.bytesField = field->field;
        // The side has to be remembered because = is not symmetric: with the field on the left it
        // must begin with the key, with the field on the right the key must begin with it.
        n.bytesFieldLeft = field == n.a.get();
        n.bytesKey = std::move(key);
    }

    // Grouping from the left matters for minus: 10 - 3 - 2 is (10 - 3) - 2 = 5.
    std::unique_ptr<Node> parseSum() {
        auto left = parseProduct();
        while (left && (isOp("+") || isOp("-"))) {
            const Op op = isOp("+") ? Op::Add : Op::Sub;
            ++pos_;
            auto right = parseProduct();
            if (!right) return nullptr;
            if (left->type != Type::Number || right->type != Type::Number)
                return error(QStringLiteral("加减只用于数值"));
            left = binary(op, Type::Number, std::move(left), std::move(right));
            if (!left) return nullptr;
        }
        return left;
    }
    std::unique_ptr<Node> parseProduct() {
        auto left = parseUnary();
        while (left && isOp("*")) {
            ++pos_;
            auto right = parseUnary();
            if (!right) return nullptr;
            if (left->type != Type::Number || right->type != Type::Number)
                return error(QStringLiteral("乘法只用于数值"));
            left = binary(Op::Mul, Type::Number, std::move(left), std::move(right));
            if (!left) return nullptr;
        }
        return left;
    }
    // Binds tighter than the operators with two sides, and parseProduct reads both of its operands
    // through here, so 2 * -3 needs no brackets. A row of minus signs is limited by Nest, as for
    // NOT.
    std::unique_ptr<Node> parseUnary() {
        if (isOp("-")) {
            const Nest nest(*this);
            if (nest.tooDeep()) return tooDeep();
            ++pos_;
            auto x = parseUnary();
            if (!x) return nullptr;
            if (x->type != Type::Number) return error(QStringLiteral("负号只用于数值"));
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Unary;
            n->op = Op::Neg;
            n->type = Type::Number;
            n->a = std::move(x);
            return limited(std::move(n));
        }
        return parsePrimary();
    }
    // Reads a constant, a field or a bracketed expression, and reports anything else as the error
    // that fits the token.
    std::unique_ptr<Node> parsePrimary() {
        const Token& t = peek();
        auto n = std::make_unique<Node>();
        n->kind = Node::Kind::Const;
        switch (t.kind) {
        case Tok::End:
            return error(QStringLiteral("条件不完整"));
        case Tok::LParen: {
            const Nest nest(*this);
            if (nest.tooDeep()) return tooDeep();
            ++pos_;
            // Brackets may hold an expression of any type, so (A + B) * 2 works; whether the type
            // fits is checked by the level that uses it.
            auto inner = parseOr();
            if (!inner) return nullptr;
            if (peek().kind != Tok::RParen) return error(QStringLiteral("缺少右括号"));
            ++pos_;
            return inner;
        }
        case Tok::RParen:
            return error(QStringLiteral("多余的右括号"));
        case Tok::Op:
            return error(QStringLiteral("%1 前缺少内容").arg(quoted(t.text)));
        case Tok::Number:
            // The type is set twice: the node's is for the parser's checks, the constant's goes
            // out with the value from eval, where compareValues chooses by it. Left alone, it
            // would be Logical.
            n->type = n->constant.type = Type::Number;
            n->constant.n = t.number;
            break;
        case Tok::Text:
            n->type = n->constant.type = Type::Text;
            n->constant.s = t.text;
            break;
        case Tok::Date:
            n->type = n->constant.type = Type::Date;
            n->constant.d = t.date;
            break;
        case Tok::Logical:
            n->type = n->constant.type = Type::Logical;
            n->constant.b = t.logical;
            break;
        case Tok::Ident: {
            const int f = table_.fieldIndex(t.text);
            // The name is resolved here, so an unknown field is reported once while parsing and
            // eval works with the position only.
            if (f < 0) return error(QStringLiteral("没有字段 %1").arg(quoted(t.text)));
            n->kind = Node::Kind::Field;
            n->field = f;
            switch (table_.fields()[std::size_t(f)].type) {
            case FieldType::Char:
                n->type = Type::Text;
                break;
            case FieldType::Numeric:
            case FieldType::Float:
                n->type = Type::Number;
                break;
            case FieldType::Date:
                n->type = Type::Date;
                break;
            case FieldType::Logical:
                n->type = Type::Logical;
                break;
            }
            break;
        }
        }
        // Steps over the single token of a constant or field; the bracket case has moved pos_
        // itself and returned earlier.
        ++pos_;
        return n;
    }

    const std::vector<Token>& toks_;
    const Table& table_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
    QString error_;
};

} // namespace

// Returns nullopt with the reason in `why` when either stage fails. The nodes own copies of their
// constants, so the tokens and the parser can go when this returns.
std::optional<Condition> Condition::parse(const QString& text, const Table& table, QString* why) {
    std::vector<Token> toks;
    if (!Lexer(text).run(&toks, why)) return std::nullopt;
    Parser p(toks, table);
    auto root = p.parseAll(why);
    if (!root) return std::nullopt;
    return Condition(std::shared_ptr<const Node>(std::move(root)));
}

// A row whose result could not be worked out does not hold, and NOT around it does not change
// that, since the failure passes through.
bool Condition::holds(const Table& t, int row) const {
    const Value v = root_->eval(t, row);
    return v.ok && v.b;
}

// The predicate shares ownership of the tree, so it stays usable after the Condition is gone.
RowPredicate Condition::predicate() const {
    return [root = root_](const Table& t, int row) {
        const Value v = root->eval(t, row);
        return v.ok && v.b;
    };
}

QString conditionErrorMessage(const QString& typed) {
    // Quoted at a readable length: a pasted condition may run to many thousand characters.
    return QStringLiteral("自定义查询条件") + quoted(typed.trimmed(), 80) + QStringLiteral("错误!");
}

} // namespace tess::queries
