#!/usr/bin/python3
# Writes tables.xlsx, the workbook the table import tests read (run with Debian's python3 and
# python3-openpyxl; the file is kept in the repository so the tests need neither).
from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

wb = Workbook()
prices = wb.active
prices.title = "Prices"

# Used range B3:H6. Merged areas: B3:C4 (2 x 2), E3:F3 and G3:H3 side by side.
prices["B3"] = "Item <&>"
prices["B3"].font = Font(name="Arial", size=10, bold=True, color="FFFF0000")
prices["B3"].fill = PatternFill("solid", fgColor="FFFFFF00")
prices["B3"].alignment = Alignment(horizontal="left", vertical="bottom")
prices.merge_cells("B3:C4")
prices["D3"] = "Price %1"
prices["D3"].font = Font(name="Tahoma", size=12, italic=True, underline="double", color="FF0000FF")
prices["D3"].alignment = Alignment(horizontal="right", vertical="top")
prices["E3"] = "Tag"
prices.merge_cells("E3:F3")
prices["G3"] = "Note"
prices.merge_cells("G3:H3")
red = Side(style="thin", color="FFFF0000")
prices["D4"] = 3.5
prices["D4"].border = Border(left=red, right=red, top=red, bottom=red)
prices["D4"].alignment = Alignment(horizontal="center", vertical="center")
prices["E4"] = 42
prices["B5"] = True
blue = Side(style="medium", color="FF0000FF")
prices["C5"] = "medium"
prices["C5"].border = Border(left=blue, right=blue, top=blue, bottom=blue)
prices["B6"] = "价格"
prices["B6"].font = Font(name="WenQuanYi Zen Hei", size=14, underline="single")
prices["H6"] = "end"
prices.column_dimensions["B"].width = 20
prices.row_dimensions[3].height = 30

wide = wb.create_sheet("Wide")
wide["A1"] = "first"
wide.cell(row=200, column=150, value="last")

one = wb.create_sheet("One")
one["A1"] = "only"

wb.save("tables.xlsx")
