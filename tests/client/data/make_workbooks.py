#!/usr/bin/python3
# Makes the small workbooks of the directions import tests with Debian's python3-xlwt and
# python3-odf: directions.xls (Excel 97-2003) and directions.ods (OpenDocument, the directions on
# its second, active sheet). Run it in this folder; the results are committed beside it.
import xlwt
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P
from odf.config import ConfigItemSet, ConfigItemMapIndexed, ConfigItemMapEntry, ConfigItem

HEADER = ["Код", "Направление", "План", "Признак"]
ROWS = [
    [375, "Беларусь", "Мир", ""],
    ["8029", "  Минск МТС  ", "Мобильные", "моб."],
    ["", "", "", ""],
    [7495, "Москва, очень длинное название города, которое длиннее шестидесяти знаков", "Мир", None],
]

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Тарифы")
for c, text in enumerate(HEADER):
    sheet.write(0, c, text)
for r, row in enumerate(ROWS, start=1):
    for c, value in enumerate(row):
        if value not in ("", None):
            sheet.write(r, c, value)
book.save("directions.xls")

doc = OpenDocumentSpreadsheet()
other = Table(name="Прочее")
tr = TableRow()
cell = TableCell(valuetype="string")
cell.addElement(P(text="не то"))
tr.addElement(cell)
other.addElement(tr)
doc.spreadsheet.addElement(other)

table = Table(name="Тарифы")
for row in [HEADER] + ROWS:
    tr = TableRow()
    for value in row:
        if isinstance(value, int):
            cell = TableCell(valuetype="float", value=value)
            cell.addElement(P(text=str(value)))
        elif value:
            cell = TableCell(valuetype="string")
            cell.addElement(P(text=value))
        else:
            cell = TableCell()
        tr.addElement(cell)
    table.addElement(tr)
# Empty rows and columns repeated far out, as spreadsheet programs write them.
tr = TableRow(numberrowsrepeated=1048000)
tr.addElement(TableCell(numbercolumnsrepeated=1024))
table.addElement(tr)
doc.spreadsheet.addElement(table)

view = ConfigItemSet(name="ooo:view-settings")
views = ConfigItemMapIndexed(name="Views")
entry = ConfigItemMapEntry()
active = ConfigItem(name="ActiveTable", type="string")
active.addText("Тарифы")
entry.addElement(active)
views.addElement(entry)
view.addElement(views)
doc.settings.addElement(view)
doc.save("directions.ods")
