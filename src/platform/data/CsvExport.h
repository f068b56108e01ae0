#pragma once

#include "DataSet.h"

#include <QIODevice>

namespace velna::data {

// Writes a data set as CSV (RFC 4180) in UTF-8: a header line with the field
// names, then one line per record in the set's order, fields separated by
// commas and quoted when they hold a comma, a quote or a line break. Numbers
// are written with a full stop as decimal separator and no grouping, dates
// and date-times as dd/mm/yyyy hh:mm:ss, nulls as empty fields, blobs in hex.
// A text that begins with "=", "+", "-", "@", a tab or a carriage return gets
// a single quote in front, so that a spreadsheet does not run it as a
// formula; numbers stay as they are, a minus sign included.
// Throws DataError when the device fails.
void writeCsv(const DataSet& set, QIODevice& out);

}  // namespace velna::data
