/*
 * Writes a large batch through BulkWriter into one table on each backend, then reads it back and
 * compares every cell. Expected values are computed from the row number on both sides, so writing
 * and checking must use the same formulas.
 */
#include "hostdb/TestLogin.h"

#include "hostdb/demo/BulkWriter.h"
#include "platform/data/Query.h"

#include <gtest/gtest.h>

namespace velna::hostdb::test {
namespace {

class BulkWriting : public ::testing::TestWithParam<TestBackend> {};

// Texts that a literal of many rows could mistake for its own syntax, nulls of
// each type, and more rows than one statement takes.
TEST_P(BulkWriting, WritesEveryRowAsGiven) {
    if (GetParam() == TestBackend::Postgres) {
        VELNA_REQUIRE_PG();
    }
    HostDatabase db(GetParam());
    data::Connection c;
    connectAsTestUser(db, c);
    const QStringList names{QStringLiteral("Açougue \"São\" João"), QStringLiteral("a\\b, {c}"),
                            QStringLiteral(""), QStringLiteral("NULL")};
    constexpr int kRows = 12001;
    {
        BulkWriter w(c);
        const int dia = w.addTable({"velna_pec",
                                    "DIA",
                                    {{"ID_DIA", data::ParamType::Integer},
                                     {"NUMERO_DIA", data::ParamType::Text},
                                     {"DATA_EMISSAO", data::ParamType::Date},
                                     {"UF_ORIGEM", data::ParamType::Text}}});
        for (int i = 1; i <= kRows; ++i) {
            // Row 1 gets names[1], row 2 the empty text and row 4 names[0]. Dates cycle through 60
            // days, from 2024-02-01 to 2024-03-31, and every seventh row has a null UF_ORIGEM.
            w.row(dia, {QVariant(qlonglong(i)), names[i % names.size()],
                        QDate(2024, 2, 1).addDays(i % 60),
                        i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("MT"))});
        }
        // Flushed before counting and before the query below reads the table.
        w.flush();
        EXPECT_EQ(w.count(dia), kRows);
    }
    data::Query q(c);
    // The order by ID_DIA makes result row r hold ID r + 1, which the comparisons rely on.
    q.setSql(
        QStringLiteral("SELECT ID_DIA, NUMERO_DIA, DATA_EMISSAO, UF_ORIGEM FROM VELNA_PEC.DIA "
                       "ORDER BY ID_DIA"));
    data::DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), kRows);
    for (int r = 0; r < kRows; ++r) {
        const int i = r + 1;
        ASSERT_EQ(set.valueAt(r, 0).toInt(), i);
        ASSERT_EQ(set.valueAt(r, 1).toString(), names[i % names.size()]) << i;
        // A null also reads as an empty string, so only this check tells the empty name from a
        // null.
        ASSERT_FALSE(set.valueAt(r, 1).isNull()) << i;
        // The column was written as a plain date and is expected back as midnight of that day.
        ASSERT_EQ(set.valueAt(r, 2).toDateTime(),
                  QDateTime(QDate(2024, 2, 1).addDays(i % 60), QTime(0, 0)));
        ASSERT_EQ(set.valueAt(r, 3).isNull(), i % 7 == 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkWriting,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres),
                         velna::test::backendName);

}  // namespace
}  // namespace velna::hostdb::test
