#!/usr/bin/env python3
"""Reads an exported file with an independent reader and prints its rows as JSON.

read_back.py csv FILE ENCODING   - Python's csv module
read_back.py xlsx FILE           - openpyxl (None for an empty cell)
read_back.py xls FILE            - xlrd (None for an empty cell)
read_back.py make-xlsx FILE JSON - writes a workbook with openpyxl from a JSON list of rows
read_back.py inline-xlsx FILE JSON - writes a minimal workbook whose cells are inline strings
"""
import csv
import json
import sys
import zipfile


def main():
    kind, path = sys.argv[1], sys.argv[2]
    if kind == "csv":
        with open(path, newline="", encoding=sys.argv[3]) as f:
            print(json.dumps(list(csv.reader(f)), ensure_ascii=False))
    elif kind == "xlsx":
        import openpyxl
        from openpyxl.utils.escape import unescape
        ws = openpyxl.load_workbook(path).worksheets[0]
        # The format writes control characters as _xHHHH_; this openpyxl leaves them so.
        rows = [[unescape(v) if isinstance(v, str) else v for v in r] for r in ws.iter_rows(values_only=True)]
        print(json.dumps(rows, ensure_ascii=False))
    elif kind == "xls":
        import xlrd
        ws = xlrd.open_workbook(path).sheet_by_index(0)
        rows = [[c.value if c.ctype != xlrd.XL_CELL_EMPTY else None for c in ws.row(r)] for r in range(ws.nrows)]
        print(json.dumps(rows, ensure_ascii=False))
    elif kind == "make-xlsx":
        import openpyxl
        wb = openpyxl.Workbook()
        for row in json.loads(sys.argv[3]):
            wb.active.append(row)
        wb.save(path)
    elif kind == "inline-xlsx":
        cells = []
        for r, row in enumerate(json.loads(sys.argv[3]), 1):
            cs = "".join(
                f'<c r="{chr(65 + c)}{r}" t="inlineStr"><is><t>{v}</t></is></c>' for c, v in enumerate(row))
            cells.append(f'<row r="{r}">{cs}</row>')
        sheet = ('<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                 f'<sheetData>{"".join(cells)}</sheetData></worksheet>')
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("xl/worksheets/sheet1.xml", sheet)
    else:
        sys.exit("unknown kind " + kind)


main()
