/*
 * Fixes how Param ties a type to its value and how ParamList finds and keeps params by name. A
 * type outlives its value, and a later type change converts the value held. Names are looked up in
 * any case.
 */
#include "platform/data/Errors.h"
#include "platform/data/Params.h"

#include <gtest/gtest.h>

namespace velna::data {
namespace {

TEST(Params, NullKeepsItsType) {
    Param p(QStringLiteral("DATA_ABATE"));
    p.setAsDate(QDate(2024, 3, 5));
    // Clearing drops the value but not the type, and the param still counts as bound.
    p.clear();
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(p.dataType(), ParamType::Date);
    EXPECT_TRUE(p.isBound());
    p.setDataType(ParamType::Text);
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(p.effectiveType(), ParamType::Text);
}

TEST(Params, UnknownTypeTakesTheValueType) {
    Param p(QStringLiteral("X"));
    EXPECT_FALSE(p.isBound());
    // With no type set, the int makes the param Integer; choosing Float then turns the stored 12
    // into 12.0.
    p.setValue(QVariant(12));
    EXPECT_EQ(p.dataType(), ParamType::Integer);
    p.setDataType(ParamType::Float);
    EXPECT_EQ(p.value().typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(p.value().toDouble(), 12.0);
}

TEST(Params, RecreateKeepsValuesOfRemainingNames) {
    ParamList list;
    list.recreate({QStringLiteral("A"), QStringLiteral("B")});
    list.byName(u"a").setAsFloat(1.5);
    list.byName(u"B").setAsString(QStringLiteral("x"));
    // B moves from index 1 to 0 with its value, C starts unbound and A is dropped. For an absent
    // name find returns null, while byName throws.
    list.recreate({QStringLiteral("B"), QStringLiteral("C")});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0].value().toString(), QStringLiteral("x"));
    EXPECT_FALSE(list[1].isBound());
    EXPECT_EQ(list.find(u"A"), nullptr);
    try {
        list.byName(u"MISSING");
        FAIL() << "expected DataError";
    } catch (const DataError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MISSING")));
    }
}

}  // namespace
}  // namespace velna::data
