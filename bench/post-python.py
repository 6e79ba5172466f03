#!/usr/bin/python3
# Posting one month the way an office's own programmer would write it in Python: the tables read
# with Debian's python3-dbf, dicts keyed by material code, figures as decimal.Decimal. The same
# rule as the program's posting:
#   - the year detail file: the year's lines without this month's earlier ones (and without
#     lines marked deleted), lines without a month stamped with this one, then this month's
#     slips stamped with the month;
#   - the balances rolled forward from last month's file: last month's closing becomes this
#     month's opening (and in January the year's), this month's receipts and issues start at 0;
#   - the month's slips totalled per code (trimmed) and direction (收 receipts, 支 issues), added
#     to this month's and the cumulative figures of the code's row, or of a new row (its JM from
#     kmdmku); closing = opening + receipts - issues.
# Writes the month's balance file and the year detail file in DATA (each beside, then renamed).
#
# Usage: bench/post-python.py DATA YEAR MONTH
import os
import sys
from decimal import Decimal

import dbf


def find(data, name):
    for f in os.listdir(data):
        if f.lower() == name.lower():
            return os.path.join(data, f)
    return None


def dec(v):
    return Decimal(str(v)) if v is not None else Decimal(0)


def main():
    data, year, month = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    py, pm = (year, month - 1) if month > 1 else (year - 1, 12)
    prev_path = find(data, "%dye%d.dbf" % (py, pm))
    slip_path = find(data, "%dwz%d.dbf" % (year, month))
    detail_path = find(data, "%dmxku.dbf" % year) or os.path.join(data, "%dmxku.dbf" % year)
    balance_path = find(data, "%dye%d.dbf" % (year, month)) or os.path.join(data, "%dye%d.dbf" % (year, month))
    if not prev_path or not slip_path:
        sys.exit("missing input")

    codes = {}
    codes_path = find(data, "kmdmku.dbf")
    if codes_path:
        with dbf.Table(codes_path, codepage="cp936") as t:
            for r in t:
                if not dbf.is_deleted(r):
                    codes.setdefault(r["材料编号"].strip(), r["jm"])

    slips = dbf.Table(slip_path, codepage="cp936")
    slips.open(dbf.READ_ONLY)

    # The year detail file.
    old = dbf.Table(detail_path, codepage="cp936")
    old.open(dbf.READ_ONLY)
    tmp = detail_path[:-4] + "-new.dbf"
    new = old.new(tmp, codepage="cp936")
    new.open(dbf.READ_WRITE)
    for r in old:
        if dbf.is_deleted(r):
            continue
        m = r["月份"] or 0
        if m == month:
            continue
        row = dict((f, r[f]) for f in old.field_names)
        if m == 0:
            row["月份"] = month
        new.append(row)
    for r in slips:
        if dbf.is_deleted(r):
            continue
        row = dict((f, r[f]) for f in slips.field_names)
        row["月份"] = month
        new.append(row)
    new.close()
    old.close()

    # The balances.
    prev = dbf.Table(prev_path, codepage="cp936")
    prev.open(dbf.READ_ONLY)
    names = prev.field_names
    rows = []
    index = {}
    for r in prev:
        if dbf.is_deleted(r):
            continue
        b = dict((f, r[f]) for f in names)
        for f in names:
            if f not in ("材料编号", "jm"):
                b[f] = dec(b[f])
        close_qty, close_amt = b["byjzsl"], b["byjzje"]
        if month == 1:
            b["ncyesl"], b["ncyeje"] = close_qty, close_amt
        b["syjzsl"], b["syjzje"] = close_qty, close_amt
        for f in ("bysrsl", "bysrje", "bycksl", "byckje"):
            b[f] = Decimal(0)
        code = b["材料编号"].strip()
        if code and code not in index:
            index[code] = len(rows)
        rows.append(b)

    totals = {}
    order = []
    for r in slips:
        if dbf.is_deleted(r):
            continue
        code = r["材料编号"].strip()
        if code not in totals:
            totals[code] = [Decimal(0)] * 4
            order.append((r["材料编号"], code))
        t = totals[code]
        d = r["收支"].strip()
        if d == "收":
            t[0] += dec(r["数量"])
            t[1] += dec(r["金额"])
        elif d == "支":
            t[2] += dec(r["数量"])
            t[3] += dec(r["金额"])
    slips.close()

    # New codes in code order, as stored (the program sorts the month's lines by code).
    for stored, code in sorted(order):
        if code in index:
            continue
        b = dict((f, Decimal(0)) for f in names)
        b["材料编号"] = code
        b["jm"] = codes.get(code, "")
        index[code] = len(rows)
        rows.append(b)
    for code, t in totals.items():
        if code not in index:
            continue
        b = rows[index[code]]
        b["bysrsl"] += t[0]
        b["bysrje"] += t[1]
        b["bycksl"] += t[2]
        b["byckje"] += t[3]
        b["bnsrsl"] += t[0]
        b["bnsrje"] += t[1]
        b["bncksl"] += t[2]
        b["bnckje"] += t[3]
        b["byjzsl"] = b["syjzsl"] + b["bysrsl"] - b["bycksl"]
        b["byjzje"] = b["syjzje"] + b["bysrje"] - b["byckje"]

    tmp_b = balance_path[:-4] + "-new.dbf"
    out = prev.new(tmp_b, codepage="cp936")
    out.open(dbf.READ_WRITE)
    for b in rows:
        out.append(dict((f, (float(b[f]) if isinstance(b[f], Decimal) else b[f])) for f in names))
    out.close()
    prev.close()
    os.replace(tmp, detail_path)
    os.replace(tmp_b, balance_path)


if __name__ == "__main__":
    main()
