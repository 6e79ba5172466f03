// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header of a table file, read and checked in one place for every reader of table files:
// opening a table, and streaming one through. Its layout is described in tablecodec.cpp.

#include "store/table.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tess::tableheader {

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr char kFieldEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

inline std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

struct Header {
    std::uint32_t rows = 0; // the record count, checked against the file's size
    int headerLength = 0;   // where the records start
    int recordLength = 0;
    std::vector<Field> fields;
};

// Reads `n` bytes at `at` whole; false when it cannot (errno tells why).
using ReadAt = std::function<bool(void*, std::size_t, std::uint64_t)>;

// The header of a file of `fileSize` bytes: its fields, offsets and record count, each as sound
// as a table needs; nullopt with the reason (without the file's name) in `why`.
std::optional<Header> read(const ReadAt& readAt, std::uint64_t fileSize, QString* why);

// The header a table of these fields and `rows` records is written with, dated today.
std::string write(const std::vector<Field>& fields, int recordLength, std::uint32_t rows);

} // namespace tess::tableheader
