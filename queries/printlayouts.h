// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built-in layouts of the printed reports, by the base names of their layout files. A file
// <base name>.json in the application folder amends them (platform/report/layout.h).

#include "platform/report/layout.h"

namespace tess::queries::printing {

report::Layout ledgerLayout();        // 明细帐报表: dymxzku, linked to kmdmku; a material to a page
report::Layout summaryLayout();       // nfsljebb: yeku, linked to kmdmku; title BT1
report::Layout teamUsageLayout();     // 各队用料: hzku, linked to kmdmku; title BT1
report::Layout materialCodesLayout(); // 材料编号报表: kmdmku
report::Layout teamCodesLayout();     // 施工单位报表: sgdwku

} // namespace tess::queries::printing
