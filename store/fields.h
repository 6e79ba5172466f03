// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One named handle per field of the catalogue, so that a misspelt field name fails to build:
//
//     t.number(r, fld::BYJZSL);   t.trimmed(r, fld::材料编号);
//
// A handle is the field's stored name. The list below is the catalogue's (a test holds the
// two together); numbered fields (权限1 … 权限10, SL1 …, JE1 …, DWBH1 …) are functions.

#include <QString>
#include <QStringList>

namespace tess::fld {

// clang-format off
#define TESS_FIELDS(X)                                                                              \
    /* slips and the year detail ledger */                                                          \
    X(日期) X(料单编号) X(摘要) X(材料编号) X(队伍编号) X(收支) X(单价) X(数量) X(金额)             \
    X(收料人) X(发料人) X(HYSBH) X(JM) X(fz) X(月份)                                                 \
    /* month balances */                                                                            \
    X(NCYESL) X(NCYEJE) X(SYJZSL) X(SYJZJE) X(BNSRSL) X(BNSRJE) X(BYSRSL) X(BYSRJE)                  \
    X(BNCKSL) X(BNCKJE) X(BYCKSL) X(BYCKJE) X(BYJZSL) X(BYJZJE)                                      \
    /* month summaries and the printed ledger */                                                    \
    X(本月数量) X(本月金额) X(本年数量) X(本年金额) X(累计数量) X(累计金额)                           \
    X(收入数量) X(收入金额) X(支出数量) X(支出金额) X(结存数量) X(结存金额)                           \
    /* operators */                                                                                 \
    X(操作员) X(密码) X(级别)                                                                        \
    /* codes */                                                                                     \
    X(材料名称) X(规格) X(单位) X(队伍名称) X(法人代表) X(手机号码) X(办公电话) X(bp机号杩)          \
    X(承包工程) X(hysbh) X(hysmc) X(hysjm)                                                           \
    /* payments, prices, plans */                                                                   \
    X(rq) X(fkfs) X(fkje) X(nf) X(yf) X(zy) X(ldbh) X(clbh) X(dj) X(sl) X(je) X(cljm)               \
    X(bysrsl) X(bysrje) X(byclcj) X(ljsrsl) X(ljsrje) X(ljclcj) X(sjsl) X(dwbh) X(bz) X(jhbh) X(jm)
// clang-format on

#define TESS_FIELD_HANDLE(name) inline const QString name = QStringLiteral(#name);
TESS_FIELDS(TESS_FIELD_HANDLE)
#undef TESS_FIELD_HANDLE

// The numbered fields: an operator's right n (1 … 10); the consumption report's team pair n.
inline QString 权限(int n) { return QStringLiteral("权限%1").arg(n); }
inline QString SL(int n) { return QStringLiteral("SL%1").arg(n); }
inline QString JE(int n) { return QStringLiteral("JE%1").arg(n); }
inline QString DWBH(int n) { return QStringLiteral("DWBH%1").arg(n); }

// Every named handle, in the order above.
inline QStringList named() {
#define TESS_FIELD_NAME(name) name,
    return {TESS_FIELDS(TESS_FIELD_NAME)};
#undef TESS_FIELD_NAME
}

} // namespace tess::fld
