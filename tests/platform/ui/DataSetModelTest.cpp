/*
 * Checks the table model that shows a data set, both as plain read-only columns and with columns
 * bound by name, a check column or coloured rows. A small lookup with nulls, a midnight date and
 * ticks is loaded for each test, and the model reads and writes it through a pointer. Number and
 * date formats are global, so they are set before a test and put back after it.
 */
#include "platform/data/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/DataSetModel.h"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velna::ui {
namespace {

// Three rows of a lookup: a tick, a code, a weight, a date and a name.
data::DataSet lookupRows() {
    data::DataSet set({{QStringLiteral("SEL"), data::FieldType::Int32},
                       {QStringLiteral("Código"), data::FieldType::Int32},
                       {QStringLiteral("PESO"), data::FieldType::Double},
                       {QStringLiteral("Data"), data::FieldType::DateTime},
                       {QStringLiteral("Descrição"), data::FieldType::String}});
    // An empty QVariant stands for null. The first date is at midnight and the second is not,
    // because the two are shown differently.
    const QVariant rows[][5] = {
        {0, 101, 1234.5, QDateTime(QDate(2024, 3, 6), QTime(0, 0)), QStringLiteral("Traseiro")},
        {1, 102, 0.25, QDateTime(QDate(2024, 3, 7), QTime(14, 30, 5)), QVariant()},
        {0, 103, QVariant(), QVariant(), QStringLiteral("Dianteiro")},
    };
    for (const auto& row : rows) {
        for (int c = 0; c < 5; ++c) {
            // Values are added column by column, so a null has to be appended too; skipping it
            // would move later values of that column up a row.
            if (row[c].isValid()) {
                set.appendValue(c, row[c]);
            } else {
                set.appendNull(c);
            }
        }
    }
    set.finishLoading();
    return set;
}

class DataSetModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings outlive the test, so the former ones are kept here for TearDown to restore.
        saved = formatSettings();
        setFormatSettings(report::FormatSettings{});  // "1.234,5", dd/mm/yyyy
        set = lookupRows();
        model.setDataSet(&set);
    }
    void TearDown() override { setFormatSettings(saved); }

    // An invalid variant also turns into an empty string, so an empty cell may be a null, a field
    // that does not exist or a role without data.
    QString cell(int row, int column) { return model.data(model.index(row, column)).toString(); }

    report::FormatSettings saved;
    data::DataSet set;
    DataSetModel model;
};

TEST_F(DataSetModelTest, ColumnsInFieldOrderWithValuesAsTheReportPrintsThem) {
    ASSERT_EQ(model.columnCount(), 5);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("101"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("1234,5"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("0,25"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("06/03/2024"));  // midnight: the date alone
    EXPECT_EQ(cell(1, 3), QStringLiteral("07/03/2024 14:30:05"));
    EXPECT_EQ(cell(1, 4), QString());  // null
    EXPECT_EQ(cell(2, 2), QString());
    // Numbers are aligned right. For text the model returns nothing, which leaves the alignment to
    // the view.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model.data(model.index(0, 4), Qt::TextAlignmentRole).isValid());
    // Read-only, and no check column unless asked.
    for (int c = 0; c < model.columnCount(); ++c) {
        // The mask holds both flags, so a column with either of them fails.
        EXPECT_FALSE(model.flags(model.index(0, c)) &
                     (Qt::ItemIsEditable | Qt::ItemIsUserCheckable));
    }
    EXPECT_FALSE(model.setData(model.index(0, 4), QStringLiteral("x")));
    EXPECT_EQ(cell(0, 4), QStringLiteral("Traseiro"));

    model.setDataSet(nullptr);  // closed: no rows, no columns
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST_F(DataSetModelTest, ColumnsBoundByNameShowTheirFieldOrNothing) {
    // Names match whatever their case, accented letters included: "DESCRIÇÃO" finds "Descrição".
    // An empty or unknown name gives -1, but the column stays, so the later ones keep their
    // places.
    model.setColumnFields({QStringLiteral("sel"), QStringLiteral("DESCRIÇÃO"), QString(),
                           QStringLiteral("NAO_EXISTE"), QStringLiteral("Código")});
    ASSERT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.fieldOfColumn(0), 0);
    EXPECT_EQ(model.fieldOfColumn(1), 4);
    EXPECT_EQ(model.fieldOfColumn(2), -1);
    EXPECT_EQ(model.fieldOfColumn(3), -1);
    EXPECT_EQ(cell(2, 1), QStringLiteral("Dianteiro"));
    EXPECT_EQ(cell(2, 3), QString());
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QString());
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Código"));
    // An empty text is a heading in its own right, and the field's name does not come back in its
    // place.
    model.setHeaderText(0, QString());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString());
    // A new data set keeps the bindings by name.
    data::DataSet other = lookupRows();
    model.setDataSet(&other);
    EXPECT_EQ(model.fieldOfColumn(1), 4);
}

TEST_F(DataSetModelTest, CheckColumnTicksIntoTheDataSetAndKeepsItsCursor) {
    model.setCheckColumn(0);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(model.data(model.index(1, 0)).isValid());  // a box, no "1" beside it

    // The cursor is put on the third record, away from the two rows ticked below, so a tick that
    // left it on its own row would show in recNo().
    set.moveTo(3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(set.valueAt(0, 0).toInt(), 1);
    EXPECT_EQ(set.valueAt(1, 0).toInt(), 0);
    EXPECT_EQ(set.recNo(), 3);
    // The tick is complete when setData() returns; the data set is not left in edit mode.
    EXPECT_FALSE(set.editing());
    EXPECT_EQ(changed.count(), 2);

    // This writes the number itself, without a check state. displayText() then gives the "1" that
    // data() keeps back in a check column. Column 7 does not exist among the five, so it throws.
    model.setValueAt(2, 0, 1);
    EXPECT_EQ(model.displayText(2, 0), QStringLiteral("1"));
    EXPECT_THROW(model.setValueAt(0, 7, 1), data::DataError);
}

TEST_F(DataSetModelTest, RowTextColourComesFromTheOwner) {
    // The function is asked by row. Returning no colour makes the model give an invalid variant,
    // and the view then uses its own text colour.
    model.setRowTextColour([](int row) -> std::optional<QColor> {
        return row == 1 ? std::optional<QColor>(Qt::red) : std::nullopt;
    });
    EXPECT_EQ(model.data(model.index(1, 3), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::ForegroundRole).isValid());
}

}  // namespace
}  // namespace velna::ui
