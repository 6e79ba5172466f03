// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook as the export wrote it with libxlsxwriter before it had a writer of its own,
// kept as the yardstick: a test reads both back and expects the same cells, types, widths,
// text formats and sheets.
#pragma once

#include "queries/export.h"

namespace tess::test {

bool legacyExportRows(const queries::ExportLayout& layout, const Table& main, const std::vector<int>& rows,
                      const QString& path, QString* error);

} // namespace tess::test
