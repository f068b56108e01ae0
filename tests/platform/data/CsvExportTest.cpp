/*
 * Fills small in-memory data sets, exports them with writeCsv into a QBuffer and compares the
 * bytes. The sets are loaded column by column and closed with finishLoading before the export. One
 * test fixes the layout of header, separators, quoting, numbers, dates and nulls; the other fixes
 * how text that begins like a formula is written next to negative numbers.
 */
#include "platform/data/CsvExport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace velna::data {
namespace {

TEST(CsvExport, WritesHeaderAndRecordsWithFixedFormats) {
    DataSet set({{QStringLiteral("CLIENTE"), FieldType::String, 103, 0, 0},
                 {QStringLiteral("PESO"), FieldType::Double, 0, 12, 3},
                 {QStringLiteral("LOTE"), FieldType::Int32, 0, 8, 0},
                 {QStringLiteral("DATA_SAIDA"), FieldType::DateTime, 0, 0, 0}});
    // The comma and the quotes make the field quoted, and each inner quote is doubled.
    set.appendValue(0, QStringLiteral("12 - Açougue \"Boi\", Ltda"));
    set.appendDouble(1, 1234.5);
    set.appendInteger(2, 7);
    set.appendDateTime(3, QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)));
    // A line break inside a text stays a bare \n within quotes, while records end in \r\n. The
    // three nulls after it are written as nothing, which leaves the three trailing commas.
    set.appendValue(0, QStringLiteral("linha\nquebrada"));
    set.appendNull(1);
    set.appendNull(2);
    set.appendNull(3);
    set.finishLoading();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeCsv(set, buffer);
    EXPECT_EQ(QString::fromUtf8(bytes),
              QStringLiteral("CLIENTE,PESO,LOTE,DATA_SAIDA\r\n"
                             "\"12 - Açougue \"\"Boi\"\", Ltda\",1234.5,7,05/03/2024 06:07:08\r\n"
                             "\"linha\nquebrada\",,,\r\n"));
}

TEST(CsvExport, TextThatASpreadsheetWouldRunStaysText) {
    DataSet set({{QStringLiteral("CLIENTE"), FieldType::String, 40, 0, 0},
                 {QStringLiteral("PESO"), FieldType::Double, 0, 12, 3},
                 {QStringLiteral("LOTE"), FieldType::Int32, 0, 8, 0}});
    // A leading =, +, -, @, tab or carriage return gets an apostrophe in front. Quoting comes on
    // top of that, so the apostrophe stands inside the quotes. An equals sign further on, as in
    // the last case, changes nothing.
    const struct {
        QString text;
        const char* written;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {QStringLiteral("+55 11"), "'+55 11"},
        {QStringLiteral("-2+3"), "'-2+3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("\tA"), "'\tA"},
        {QStringLiteral("\rA"), "\"'\rA\""},
        {QStringLiteral("Açougue = Boi"), "Açougue = Boi"},
    };
    for (const auto& c : cases) {
        set.appendValue(0, c.text);
        set.appendDouble(1, -1.5);
        set.appendInteger(2, -7);
    }
    set.finishLoading();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeCsv(set, buffer);
    const QList<QByteArray> lines = bytes.split('\n');
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Numbers keep their sign: a spreadsheet reads them as numbers.
        EXPECT_EQ(QString::fromUtf8(lines[static_cast<qsizetype>(i) + 1]),
                  QString::fromUtf8(cases[i].written) + QStringLiteral(",-1.5,-7\r"))
            << i;
    }
}

}  // namespace
}  // namespace velna::data
