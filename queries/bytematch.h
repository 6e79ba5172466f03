// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Searching stored GBK bytes without decoding them. A match must begin on a character
// boundary (a byte 0x81–0xFE opens a two-byte character), or an ASCII text could match the
// second byte of a Chinese character.

#include <cstdint>
#include <string_view>

namespace tess::queries {

inline bool gbkLeadByte(char c) { return std::uint8_t(c) >= 0x81 && std::uint8_t(c) <= 0xFE; }

inline bool gbkContains(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return false;
    std::size_t boundary = 0; // the first character boundary not before the last hit
    for (std::size_t hit = hay.find(needle); hit != std::string_view::npos; hit = hay.find(needle, hit + 1)) {
        while (boundary < hit) boundary += gbkLeadByte(hay[boundary]) ? 2 : 1;
        if (boundary == hit) return true;
    }
    return false;
}

} // namespace tess::queries
