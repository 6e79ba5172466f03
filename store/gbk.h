// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text in the simplified-Chinese code page (GBK / 936), as every table stores it.

#include <QString>

#include <string>
#include <string_view>

namespace tess::gbk {

// Bytes that are not GBK come out as U+FFFD; the stored bytes themselves are never changed.
QString decode(std::string_view bytes);
// Appends the UTF-8 form of GBK bytes to `out`, exactly as decode(bytes).toUtf8() would,
// without building a QString: for output that goes out as bytes (dumps, workbooks).
void appendUtf8(std::string_view bytes, std::string& out);
// The same into `out`, which has room for 3 bytes per input byte; returns the end.
char* writeUtf8(std::string_view bytes, char* out);
// Appends the GBK form of `text` to `out`. False, with the first character that GBK cannot
// hold in `bad`, when there is one; `out` is then unspecified.
bool encode(QStringView text, std::string& out, QChar* bad = nullptr);

} // namespace tess::gbk
