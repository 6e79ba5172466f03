#!/usr/bin/env python3
"""A slip workbook of N lines for `tessaline import-slips`, over the codes of an application
folder: .csv (UTF-8, or GBK with --gbk) or .xlsx by the output's name. --faults puts ten rows,
each wrong in another way, evenly through the sheet (their sheet rows are printed).

Usage: bench/slip-workbook.py APP_DIR LINES OUT [--year 2026] [--month 1] [--faults] [--gbk]
"""
import argparse, random, subprocess, sys, zipfile
from xml.sax.saxutils import escape

HEAD = ["日期", "料单编号", "摘要", "材料编号", "队伍", "收支", "单价", "数量", "金额", "收料人", "发料人", "供应商编号"]

FAULTS = [  # (what, change of the row)
    ("unknown code", lambda r: r.__setitem__(3, "9999999")),
    ("amount off by more than a cent", lambda r: r.__setitem__(8, "%.2f" % (float(r[8]) + 0.05))),
    ("date outside the month", lambda r: r.__setitem__(0, r[0][:5] + "%02d" % (int(r[0][5:7]) % 12 + 1) + "-01")),
    ("receiver too wide", lambda r: r.__setitem__(9, "收料人名字实在是太长了")),
    ("direction neither 收 nor 支", lambda r: r.__setitem__(5, "入")),
    ("quantity missing", lambda r: (r.__setitem__(7, ""), r.__setitem__(8, ""))),
    ("price unreadable", lambda r: r.__setitem__(6, "十元")),
    ("team 0", lambda r: r.__setitem__(4, "0")),
    ("date unreadable", lambda r: r.__setitem__(0, "2026年13月45日")),
    ("supplier not in the table", lambda r: r.__setitem__(11, "999")),
]


def codes(app, tessaline):
    out = subprocess.run([tessaline, "dump", app + "/data/kmdmku.dbf"], capture_output=True, text=True, check=True)
    rows = [l.split("\t") for l in out.stdout.splitlines()[1:]]
    return [r[0] for r in rows if len(r[0].strip()) == 7]


def suppliers(app, tessaline):
    out = subprocess.run([tessaline, "dump", app + "/data/hysbmku.dbf"], capture_output=True, text=True, check=True)
    return [l.split("\t")[0] for l in out.stdout.splitlines()[1:]] or [""]


def lines(n, year, month, mats, sups, faults):
    rnd = random.Random(7)
    # Each fault on a line that is not the first of its slip, so only that line is refused
    # (a changed header on a slip's first line would refuse the slip's other lines too).
    spots = [2 + (i + 1) * n // (len(FAULTS) + 1) for i in range(len(FAULTS))]
    at = {s + ((s - 2) % 8 == 0): f for s, f in zip(spots, FAULTS)} if faults else {}
    slip = 0
    for i in range(n):
        if i % 8 == 0:
            slip += 1
            day = 1 + rnd.randrange(28)
            receipt = rnd.random() < 0.4
            sup = rnd.choice(sups) if receipt else ""
        price = rnd.randrange(100, 500000) / 100
        qty = rnd.randrange(1, 100000) / 1000
        amount = round(price * qty + 1e-9, 2)
        row = ["%d-%02d-%02d" % (year, month, day), "%06d" % slip, "购入" if receipt else "领用",
               rnd.choice(mats), str(1 + rnd.randrange(40)), "收" if receipt else "支",
               "%.2f" % price, "%.3f" % qty, "%.2f" % amount, "张三", "李四", sup]
        number = i + 2
        if number in at:
            at[number][1](row)
            print("row %d: %s" % (number, at[number][0]), file=sys.stderr)
        yield row


def col(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def write_xlsx(path, rows):
    numeric = {4, 6, 7, 8}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   '<sheet name="料单" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
                   '</Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(b'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
            for r, row in enumerate(rows, 1):
                cells = []
                for c, v in enumerate(row):
                    if v == "":
                        continue
                    ref = "%s%d" % (col(c), r)
                    if r > 1 and c in numeric and v.replace(".", "", 1).isdigit():
                        cells.append('<c r="%s"><v>%s</v></c>' % (ref, v))
                    else:
                        cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(v)))
                f.write(('<row r="%d">%s</row>' % (r, "".join(cells))).encode())
            f.write(b"</sheetData></worksheet>")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("app")
    a.add_argument("lines", type=int)
    a.add_argument("out")
    a.add_argument("--year", type=int, default=2026)
    a.add_argument("--month", type=int, default=1)
    a.add_argument("--faults", action="store_true")
    a.add_argument("--gbk", action="store_true")
    a.add_argument("--tessaline", default="build/app/tessaline")
    o = a.parse_args()
    mats, sups = codes(o.app, o.tessaline), suppliers(o.app, o.tessaline)
    rows = [HEAD] + list(lines(o.lines, o.year, o.month, mats, sups, o.faults))
    if o.out.endswith(".xlsx"):
        write_xlsx(o.out, rows)
    else:
        with open(o.out, "w", encoding="gbk" if o.gbk else "utf-8", newline="") as f:
            for r in rows:
                f.write(",".join(r) + "\r\n")


if __name__ == "__main__":
    main()
