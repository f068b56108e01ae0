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
    set.appendValue(0, QStringLiteral("12 - Açougue \"Boi\", Ltda"));
    set.appendDouble(1, 1234.5);
    set.appendInteger(2, 7);
    set.appendDateTime(3, QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8)));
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

}  // namespace
}  // namespace velna::data
