/*
 * Runs scanParams over SQL texts and checks which :name parameters it finds, then has
 * rewriteParams replace them. The scan gives the distinct names and every occurrence; the rewrite
 * takes the same SQL together with that scan. Colons in comments, literals, quoted identifiers and
 * dollar-quoted bodies don't count.
 */
#include "platform/data/SqlParams.h"

#include <gtest/gtest.h>

namespace velna::data {
namespace {

// names holds each parameter once, in order of first appearance and as first spelled; occurrences
// counts every place it stands.
struct ScanCase {
    const char* label;
    const char* sql;
    QStringList names;
    int occurrences;
};

class ScanParams : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanParams, FindsTheNamedParameters) {
    const ScanCase& c = GetParam();
    const SqlParamScan scan = scanParams(QString::fromUtf8(c.sql));
    EXPECT_EQ(scan.names, c.names);
    EXPECT_EQ(static_cast<int>(scan.occurrences.size()), c.occurrences);
}

// :P, :P and :p make one name with three occurrences. In :V::numeric only V counts, as a double
// colon is a cast. Tests are named by index because the labels hold spaces and punctuation, which
// gtest doesn't accept in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanParams,
    ::testing::Values(
        ScanCase{"plain", "SELECT * FROM T WHERE A = :A AND B = :b", {"A", "b"}, 2},
        ScanCase{"repeated name is one parameter, any case",
                 "WHERE X = DECODE(:P, 0, X, :P) AND Y = :p",
                 {"P"},
                 3},
        ScanCase{"numeric name", "SELECT F FROM T WHERE K = :1", {"1"}, 1},
        ScanCase{"line comment", "SELECT 1 -- :HIDDEN\nFROM T WHERE A = :A", {"A"}, 1},
        ScanCase{"block comment, marker kept", "WHERE 1=1 /*FILTRO :X*/ AND A = :A", {"A"}, 1},
        ScanCase{
            "string literal with doubled quote", "WHERE A = 'it''s :NOT' AND B = :B", {"B"}, 1},
        ScanCase{"time inside a literal", "WHERE TO_CHAR(D, 'HH24:MI:SS') = :T", {"T"}, 1},
        ScanCase{"quoted identifier", "SELECT \"A:B\" FROM T WHERE C = :C", {"C"}, 1},
        ScanCase{"cast is no parameter", "SELECT :V::numeric, X::text FROM T", {"V"}, 1},
        ScanCase{"assignment is no parameter", "DO $$ BEGIN x := 1; END $$", {}, 0},
        ScanCase{"dollar-quoted body skipped", "SELECT $f$ :NOT $f$, :YES", {"YES"}, 1},
        ScanCase{"positional $1 is not a tag", "SELECT $1, :A, $2", {"A"}, 1},
        ScanCase{"procedure block", "BEGIN VELNA.PKG.SET_X(:empresa); END;", {"empresa"}, 1},
        ScanCase{"name ends at punctuation", "IN (:A,:B)", {"A", "B"}, 2},
        ScanCase{"unterminated comment swallows the rest", "SELECT :A /* :B", {"A"}, 1},
        ScanCase{"lone colon", "SELECT ': ' || : || :X", {"X"}, 1}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::to_string(info.index); });

// The callback gets the parameter's index counted from 1, not the occurrence's, so :A and :a both
// become $1. The :A in the comment was not scanned and stays.
TEST(RewriteParams, ReplacesEachOccurrenceByItsIndex) {
    const QString sql = QStringLiteral("WHERE A = :A AND B = :b AND C = :a -- :A");
    const SqlParamScan scan = scanParams(sql);
    const QString out =
        rewriteParams(sql, scan, [](int i) { return QStringLiteral("$%1").arg(i); });
    EXPECT_EQ(out, QStringLiteral("WHERE A = $1 AND B = $2 AND C = $1 -- :A"));
}

}  // namespace
}  // namespace velna::data
