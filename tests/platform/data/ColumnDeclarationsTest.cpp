#include "platform/data/ColumnDeclarations.h"
#include "platform/data/Errors.h"

#include <gtest/gtest.h>

namespace velna::data {
namespace {

// The declared types a SQLite plant's tables may carry, as the host's tools
// wrote them. A number too large for the field of its own is no declaration
// at all: read as 0, NUMBER(99999999999) made a column of 8-bit integers
// (found by fuzz_column_declarations).
TEST(ColumnDeclarationsTest, DeclaredTypesAndNumbersTooLargeToRead) {
    struct Case {
        const char* declaration;
        std::optional<FieldType> type;
        int size;
        int precision;
        int scale;
    };
    const Case cases[] = {
        {"NUMBER(12,3)", FieldType::Double, 0, 12, 3},
        {"number(10)", FieldType::Int64, 0, 10, 0},
        {"NUMBER(2)", FieldType::Int8, 0, 2, 0},
        {"NUMBER(5,-2)", FieldType::Int32, 0, 5, -2},
        {"NUMBER", FieldType::Double, 0, 0, 0},
        {"VARCHAR2(40)", FieldType::String, 40, 0, 0},
        {"NUMBER(99999999999)", std::nullopt, 0, 0, 0},
        {"NUMBER(5,99999999999)", std::nullopt, 0, 0, 0},
        {"NUMBER(5,-99999999999)", std::nullopt, 0, 0, 0},
        {"VARCHAR2(99999999999)", std::nullopt, 0, 0, 0},
        {"GEOMETRY", std::nullopt, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto f = fieldFromDeclaration(QString::fromLatin1(c.declaration));
        ASSERT_EQ(f.has_value(), c.type.has_value()) << c.declaration;
        if (!f) {
            continue;
        }
        EXPECT_EQ(f->type, *c.type) << c.declaration;
        EXPECT_EQ(f->size, c.size) << c.declaration;
        EXPECT_EQ(f->precision, c.precision) << c.declaration;
        EXPECT_EQ(f->scale, c.scale) << c.declaration;
    }
    EXPECT_THROW(declaredColumns(QStringLiteral("/*+ COLUMNS(PESO NUMBER(99999999999)) */")),
                 DataError);
    const auto columns =
        declaredColumns(QStringLiteral("/*+ COLUMNS(Peso NUMBER(12,3), CLIENTE VARCHAR2(103)) */"));
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns.value(QStringLiteral("PESO")).type, FieldType::Double);
    EXPECT_EQ(columns.value(QStringLiteral("CLIENTE")).size, 103);
}

}  // namespace
}  // namespace velna::data
