/*
 * Turns a data set into CSV text one line at a time: each header name and value passes through
 * csvField, and the finished line goes to the device before the next is begun. Reading by row and
 * column leaves the set's cursor alone.
 */
#include "CsvExport.h"

#include "Errors.h"

namespace velna::data {

namespace {

// A null and an empty text both give an empty field, so the output does not tell them apart.
QByteArray csvField(const QVariant& v) {
    if (v.isNull()) {
        return {};
    }
    QByteArray text;
    switch (v.typeId()) {
        case QMetaType::Double:
            text = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
            break;
        case QMetaType::QDateTime:
            text = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toUtf8();
            break;
        case QMetaType::QByteArray:
            text = v.toByteArray().toHex();
            break;
        case QMetaType::Bool:
            text = v.toBool() ? "1" : "0";
            break;
        case QMetaType::QString:
            text = v.toString().toUtf8();
            // A spreadsheet runs a cell that starts like this as a formula;
            // the usual quote in front makes it plain text again.
            if (!text.isEmpty() && QByteArrayView("=+-@\t\r").contains(text.front())) {
                text.prepend('\'');
            }
            break;
        default:
            text = v.toString().toUtf8();
            break;
    }
    // Runs after the formula quote is added, so that quote lands inside the field: =A1,"x" becomes
    // "'=A1,""x""".
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r')) {
        text.replace("\"", "\"\"");
        text = '"' + text + '"';
    }
    return text;
}

}  // namespace

void writeCsv(const DataSet& set, QIODevice& out) {
    QByteArray line;
    const auto flush = [&out, &line] {
        line += "\r\n";
        // A short write counts as a failure too; lines already written stay in the device.
        if (out.write(line) != line.size()) {
            throw DataError(
                QStringLiteral("Não foi possível gravar o CSV: %1").arg(out.errorString()));
        }
        line.clear();
    };
    for (int c = 0; c < set.fieldCount(); ++c) {
        if (c > 0) {
            line += ',';
        }
        line += csvField(QVariant(set.fieldDef(c).name));
    }
    flush();
    for (int r = 0; r < set.recordCount(); ++r) {
        for (int c = 0; c < set.fieldCount(); ++c) {
            if (c > 0) {
                line += ',';
            }
            line += csvField(set.valueAt(r, c));
        }
        flush();
    }
}

}  // namespace velna::data
