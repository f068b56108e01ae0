/*
 * Loads typed columns into a DataSet, then reads and edits them through its cursor and by row and
 * column. Loading ends with finishLoading; a change needs edit, then setValue or clear on a field,
 * then post to keep it or cancel to drop it. Values take the type of their column, whatever type
 * was handed in, and misuse is reported as DataError.
 */
#include "platform/data/DataSet.h"
#include "platform/data/Errors.h"

#include <gtest/gtest.h>

namespace velna::data {
namespace {

// Gives the records (1, 10.5) and (2, null). Tests that call edit without moving the cursor rely
// on it standing at the first record.
DataSet twoRows() {
    DataSet set({{QStringLiteral("CODIGO"), FieldType::Int32, 0, 8, 0},
                 {QStringLiteral("PESO"), FieldType::Double, 0, 12, 3}});
    set.appendValue(0, QVariant(qlonglong(1)));
    set.appendValue(1, QVariant(10.5));
    set.appendInteger(0, 2);
    set.appendNull(1);
    set.finishLoading();
    return set;
}

TEST(DataSet, CursorWalksEveryRecordOnce) {
    DataSet set = twoRows();
    EXPECT_EQ(set.recordCount(), 2);
    EXPECT_FALSE(set.isEmpty());
    std::vector<qint64> seen;
    for (set.first(); !set.eof(); set.next()) {
        // Field names are found in any case: codigo reads CODIGO.
        seen.push_back(set.fieldByName(u"codigo").asInteger());
        EXPECT_EQ(set.recNo(), static_cast<int>(seen.size()));
    }
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2}));
    set.last();
    EXPECT_TRUE(set.fieldByName(u"PESO").isNull());
    // A null still carries the type of its column.
    EXPECT_EQ(set.fieldByName(u"PESO").value().typeId(), QMetaType::Double);
}

TEST(DataSet, EmptySetIsAtEof) {
    DataSet set({{QStringLiteral("A"), FieldType::String, 10, 0, 0}});
    set.finishLoading();
    EXPECT_TRUE(set.isEmpty());
    EXPECT_TRUE(set.eof());
    EXPECT_EQ(set.recNo(), 0);
    EXPECT_THROW(set.edit(), DataError);
}

TEST(DataSet, UnknownFieldNamesItself) {
    DataSet set = twoRows();
    try {
        set.fieldByName(u"NOPE");
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOPE")));
    }
}

TEST(DataSet, EditPostAndCancelStayInMemory) {
    DataSet set = twoRows();
    set.edit();
    // The text is converted to the column's type at once, so the field reads 7.25 even before
    // post.
    set.fieldByName(u"PESO").setValue(QStringLiteral("7.25"));
    EXPECT_DOUBLE_EQ(set.fieldByName(u"PESO").asFloat(), 7.25);
    set.cancel();
    EXPECT_DOUBLE_EQ(set.fieldByName(u"PESO").asFloat(), 10.5);
    set.edit();
    set.fieldByName(u"PESO").setValue(3);
    set.post();
    EXPECT_FALSE(set.editing());
    // valueAt counts rows from 0, while recNo counts records from 1.
    EXPECT_DOUBLE_EQ(set.valueAt(0, 1).toDouble(), 3.0);
    EXPECT_EQ(set.valueAt(0, 1).typeId(), QMetaType::Double);
    set.edit();
    EXPECT_THROW(set.fieldByName(u"CODIGO").setValue(QStringLiteral("abc")), DataError);
    // The refused value leaves the set in edit mode, so clear and post work without another edit.
    set.fieldByName(u"CODIGO").clear();
    set.post();
    EXPECT_TRUE(set.valueAt(0, 0).isNull());
    EXPECT_THROW(set.setValue(0, 1), DataError);  // not editing
}

}  // namespace
}  // namespace velna::data

namespace velna::data {
namespace {

// Repeated texts are shared while a column has few distinct values, and kept
// apart once it has many; either way each row reads back its own text.
TEST(DataSet, TextColumnsKeepEveryValueWhetherRepeatedOrNot) {
    DataSet set({{QStringLiteral("CLIENTE"), FieldType::String, 0, 0, 0}});
    constexpr int kRows = 10000;
    for (int r = 0; r < kRows; ++r) {
        // The first 3000 rows repeat 7 texts and the other 7000 are all different, so the column
        // goes from few distinct values to many while it loads. Row 2999 reads 3 because 2999 % 7
        // is 3.
        const QByteArray text = r < 3000 ? QByteArray("Frigorífico ") + QByteArray::number(r % 7)
                                         : QByteArray("Cliente ") + QByteArray::number(r);
        set.appendUtf8(0, text.constData(), text.size());
    }
    set.finishLoading();
    ASSERT_EQ(set.recordCount(), kRows);
    EXPECT_EQ(set.valueAt(13, 0).toString(), QStringLiteral("Frigorífico 6"));
    EXPECT_EQ(set.valueAt(2999, 0).toString(), QStringLiteral("Frigorífico 3"));
    EXPECT_EQ(set.valueAt(9999, 0).toString(), QStringLiteral("Cliente 9999"));

    // an edit changes its own row, never the rows that shared its text
    set.moveTo(14);
    // moveTo counts from 1, so record 14 is row 13. Rows 6, 13 and 20 all had the text ending in
    // 6, since each leaves 6 when divided by 7.
    set.edit();
    set.fieldByName(u"CLIENTE").setValue(QStringLiteral("Outro"));
    set.post();
    EXPECT_EQ(set.valueAt(13, 0).toString(), QStringLiteral("Outro"));
    EXPECT_EQ(set.valueAt(6, 0).toString(), QStringLiteral("Frigorífico 6"));
    EXPECT_EQ(set.valueAt(20, 0).toString(), QStringLiteral("Frigorífico 6"));
}

}  // namespace
}  // namespace velna::data
