#pragma once

#include <QJsonObject>
#include <QString>

namespace routing::test {

// Reads a .xls or .xlsx back with an independent reader (python3-xlrd) and describes it as
// {"sheets": [{"name", "widths": [...], "rows": [[{"type", "value"}, ...], ...]}]} (widths in characters,
// as the file stores them); type is xlrd's cell
// type: 0 empty, 1 text, 2 number, 3 date (value "yyyy-mm-ddThh:mm:ss"), 6 blank. Fails the test
// when the file cannot be read.
QJsonObject readWorkbook(const QString& path);

// A python3 that can import xlrd ($ROUTING_TEST_PYTHON, python3 on the PATH, /usr/bin/python3); empty when none.
QString pythonWithXlrd();

} // namespace routing::test
