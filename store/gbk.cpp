#include "store/gbk.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <mutex>

namespace tess::gbk {

namespace {

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr int kTrails = kTrailLast - kTrailFirst + 1;

struct Tables {
    // Double-byte code -> UTF-16 unit (0: not a character).
    std::array<char16_t, (kLeadLast - kLeadFirst + 1) * kTrails> toUnicode{};
    // UTF-16 unit -> double-byte code (0: GBK cannot hold it).
    std::array<std::uint16_t, 65536> fromUnicode{};
};

// The tables come from the C library's converter once, so the per-field work is a lookup.
const Tables& tables() {
    static std::unique_ptr<Tables> t;
    static std::once_flag once;
    std::call_once(once, [] {
        t = std::make_unique<Tables>();
        iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd == iconv_t(-1)) return;
        for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                if (trail == 0x7F) continue;
                char in[2] = {char(lead), char(trail)};
                char outBuf[8];
                char* ip = in;
                char* op = outBuf;
                std::size_t il = 2, ol = sizeof outBuf;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &ip, &il, &op, &ol) == std::size_t(-1) || il != 0 || ol != sizeof outBuf - 2) continue;
                const char16_t u = char16_t(std::uint8_t(outBuf[0]) | (std::uint8_t(outBuf[1]) << 8));
                if (u < 0x80) continue;
                t->toUnicode[std::size_t((lead - kLeadFirst) * kTrails + (trail - kTrailFirst))] = u;
                if (t->fromUnicode[u] == 0) t->fromUnicode[u] = std::uint16_t((lead << 8) | trail);
            }
        }
        iconv_close(cd);
    });
    return *t;
}

} // namespace

QString decode(std::string_view bytes) {
    QString out;
    out.resize(qsizetype(bytes.size()));
    QChar* o = out.data();
    qsizetype n = 0;
    const Tables* t = nullptr;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = std::uint8_t(bytes[i]);
        if (c < 0x80) {
            o[n++] = QChar(char16_t(c));
            continue;
        }
        if (!t) t = &tables();
        if (c >= kLeadFirst && c <= kLeadLast && i + 1 < bytes.size()) {
            const auto tr = std::uint8_t(bytes[i + 1]);
            if (tr >= kTrailFirst && tr <= kTrailLast) {
                const char16_t u = t->toUnicode[std::size_t((c - kLeadFirst) * kTrails + (tr - kTrailFirst))];
                if (u) {
                    o[n++] = QChar(u);
                    ++i;
                    continue;
                }
            }
        }
        o[n++] = QChar(char16_t(0xFFFD));
    }
    out.truncate(n);
    return out;
}

char* writeUtf8(std::string_view bytes, char* o) {
    const Tables* t = nullptr;
    const std::size_t n = bytes.size();
    const char* p = bytes.data();
    for (std::size_t i = 0; i < n;) {
        const auto c = std::uint8_t(p[i]);
        if (c < 0x80) {
            *o++ = char(c);
            ++i;
            continue;
        }
        if (!t) t = &tables();
        char16_t u = 0xFFFD;
        std::size_t used = 1;
        if (c >= kLeadFirst && c <= kLeadLast && i + 1 < n) {
            const auto tr = std::uint8_t(p[i + 1]);
            if (tr >= kTrailFirst && tr <= kTrailLast) {
                if (const char16_t v = t->toUnicode[std::size_t((c - kLeadFirst) * kTrails + (tr - kTrailFirst))]) {
                    u = v;
                    used = 2;
                }
            }
        }
        i += used;
        // The table holds units of the basic plane only, none of them surrogates.
        if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    return o;
}

void appendUtf8(std::string_view bytes, std::string& out) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 3);
    char* end = writeUtf8(bytes, out.data() + at);
    out.resize(std::size_t(end - out.data()));
}

bool encode(QStringView text, std::string& out, QChar* bad) {
    const Tables* t = nullptr;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        if (!t) t = &tables();
        const std::uint16_t code = t->fromUnicode[u];
        if (code == 0) {
            if (bad) *bad = ch;
            return false;
        }
        out.push_back(char(code >> 8));
        out.push_back(char(code & 0xFF));
    }
    return true;
}

} // namespace tess::gbk
