// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/gbk.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cstring>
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
    // Any two bytes (first << 8 | second) -> the UTF-8 bytes of the character they are, low byte
    // first, and their count in the top byte (0: not a character). Indexed by the bytes
    // themselves, so the conversion needs no range tests.
    std::array<std::uint32_t, 65536> toUtf8{};
    // UTF-16 unit -> double-byte code (0: GBK cannot hold it).
    std::array<std::uint16_t, 65536> fromUnicode{};
};

// The tables come from the C library's converter once, so the per-field work is a lookup. A
// lead byte's codes go through the converter in one call, resumed after each code it refuses:
// a call per code would cost more than many dumps.
std::unique_ptr<Tables> buildTables() {
    auto t = std::make_unique<Tables>();
    {
        iconv_t cd = iconv_open("UTF-32LE", "GBK");
        if (cd == iconv_t(-1)) return t;
        auto put = [&t](int lead, int trail, char32_t u) {
            if (u < 0x80 || u > 0xFFFF || (u >= 0xD800 && u < 0xE000)) return;
            const std::size_t at = std::size_t((lead - kLeadFirst) * kTrails + (trail - kTrailFirst));
            t->toUnicode[at] = char16_t(u);
            t->toUtf8[std::size_t(lead << 8 | trail)] =
                u < 0x800
                    ? (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8) | (2u << 24)
                    : (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | ((0x80 | (u & 0x3F)) << 16) | (3u << 24);
            if (t->fromUnicode[u] == 0) t->fromUnicode[u] = std::uint16_t((lead << 8) | trail);
        };
        for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
            char in[2 * kTrails];
            int trails[kTrails];
            int count = 0;
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                if (trail == 0x7F) continue;
                in[2 * count] = char(lead);
                in[2 * count + 1] = char(trail);
                trails[count++] = trail;
            }
            int k = 0;
            while (k < count) {
                char32_t outBuf[kTrails];
                char* ip = in + 2 * k;
                char* op = reinterpret_cast<char*>(outBuf);
                std::size_t il = std::size_t(2 * (count - k)), ol = sizeof outBuf;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
                // Every code is two bytes and one character, so what came out lines up with what went in.
                const int done = int(ip - (in + 2 * k)) / 2;
                const int made = int((sizeof outBuf - ol) / sizeof(char32_t));
                if ((ip - (in + 2 * k)) % 2 != 0 || made != done) {
                    // Not lined up after all: the rest of this lead byte one code at a time.
                    for (; k < count; ++k) {
                        char32_t one[2];
                        ip = in + 2 * k;
                        op = reinterpret_cast<char*>(one);
                        il = 2;
                        ol = sizeof one;
                        iconv(cd, nullptr, nullptr, nullptr, nullptr);
                        if (iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && il == 0 && ol == sizeof one - 4)
                            put(lead, trails[k], one[0]);
                    }
                    break;
                }
                for (int j = 0; j < done; ++j) put(lead, trails[k + j], outBuf[j]);
                k += done;
                if (r != std::size_t(-1)) break;
                ++k; // the code it refused
            }
        }
        iconv_close(cd);
    }
    return t;
}

// Built on first use; later calls cost a check of the guard, which matters at a call per field.
const Tables& tables() {
    static const std::unique_ptr<Tables> t = buildTables();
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
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the most of most fields, go eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ull) break;
            std::memcpy(o, &w, 8);
            o += 8;
            i += 8;
        }
        while (i < n && std::uint8_t(p[i]) < 0x80) *o++ = p[i++];
        if (!t && i < n) t = &tables();
        // Then the run of characters past ASCII.
        while (i < n) {
            const auto c = std::uint8_t(p[i]);
            if (c < 0x80) break;
            ++i;
            if (i < n) {
                if (const std::uint32_t u8 = t->toUtf8[std::size_t(c) << 8 | std::uint8_t(p[i])]) {
                    ++i;
                    // Four bytes written at once fit (two were read, room is three per byte read);
                    // only the character's own count is kept.
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(o, &u8, 4);
                    } else {
                        o[0] = char(u8 & 0xFF);
                        o[1] = char((u8 >> 8) & 0xFF);
                        o[2] = char((u8 >> 16) & 0xFF);
                    }
                    o += u8 >> 24;
                    continue;
                }
            }
            // Not a character: U+FFFD.
            *o++ = char(0xEF);
            *o++ = char(0xBF);
            *o++ = char(0xBD);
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
