#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "session/ConnectionText.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

#include <gtest/gtest.h>

namespace velna::host {
namespace {

struct TextCase {
    const char* label;
    const char* text;
    const char* server;
    const char* user;
    const char* password;
    const char* company;
};

class ParameterText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ParameterText, ReadsTheFourKeys) {
    const TextCase& c = GetParam();
    const ConnectionText text(QString::fromUtf8(c.text));
    EXPECT_EQ(text.value(QStringLiteral("SERVER NAME")), QString::fromUtf8(c.server));
    EXPECT_EQ(text.value(QStringLiteral("USER NAME")), QString::fromUtf8(c.user));
    EXPECT_EQ(text.value(QStringLiteral("PASSWORD")), QString::fromUtf8(c.password));
    EXPECT_EQ(text.value(QStringLiteral("DEFAULT COMPANY")), QString::fromUtf8(c.company));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterText,
    ::testing::Values(
        TextCase{"crlf",
                 "SERVER NAME=plant.db\r\nUSER NAME=ana\r\nPASSWORD=x=y\r\nDEFAULT COMPANY=12",
                 "plant.db", "ana", "x=y", "12"},
        TextCase{"lf and lower-case keys", "server name=plant.db\nuser name=ana\npassword=pw\n",
                 "plant.db", "ana", "pw", ""},
        TextCase{"cr", "SERVER NAME=a.db\rDEFAULT COMPANY=3\r", "a.db", "", "", "3"},
        TextCase{"blanks around = do not match",
                 "SERVER NAME = plant.db\nUSER NAME =ana\nPASSWORD = pw", "", "", "", ""},
        TextCase{"first of a repeated key wins, values untrimmed",
                 "USER NAME= ana \nUSER NAME=bia\nOTHER=1\nno equals sign", "", " ana ", "", ""},
        TextCase{"empty text", "", "", "", "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::to_string(info.index); });

TEST(CompanyCode, ReadWithTheSystemDecimalSeparator) {
    struct Case {
        const char* text;
        char separator;
        double expected;
    };
    const Case cases[] = {
        {"12", ',', 12},     {"12,5", ',', 12.5}, {"12.5", ',', 0}, {"12.5", '.', 12.5},
        {" 7 ", ',', 7},     {"", ',', 0},        {"abc", ',', 0},  {"-3", '.', -3},
        {"1.234,5", ',', 0}, {",", ',', 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(
            CompanyCodeFromText(QString::fromUtf8(c.text), QChar::fromLatin1(c.separator)),
            c.expected)
            << c.text << " with '" << c.separator << "'";
    }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"ABCAB", "AB", "X", "XCX"},  {"ABCAB", "AB", "ABAB", "ABABCABAB"},
        {"abcAB", "AB", "X", "abcX"}, {"ABC", "", "X", "ABC"},
        {"", "AB", "X", ""},          {"/*F*//*F*/", "/*F*/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.find),
                             QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.find;
    }
}

TEST(ReplaceSql, ReplacesMarkersWithinLinesAndRecreatesParameters) {
    data::Connection unopened;
    data::Query q(unopened);
    q.setSql(
        QStringLiteral("SELECT * FROM T WHERE A = :A\n"
                       "/*FILTRO*/ AND 1=1 /*FILTRO*/\n"
                       "/*FIL\nTRO*/"));
    q.paramByName(u"A").setAsInteger(5);
    ReplaceSQL(q, QStringLiteral("/*FILTRO*/"), QStringLiteral("AND B = :B"));
    EXPECT_EQ(q.sql().at(1), QStringLiteral("AND B = :B AND 1=1 AND B = :B"));
    EXPECT_EQ(q.sql().at(2), QStringLiteral("/*FIL"));
    ASSERT_EQ(q.params().count(), 2);
    EXPECT_EQ(q.paramByName(u"A").value().toLongLong(), 5);
    EXPECT_FALSE(q.paramByName(u"B").isBound());
}

}  // namespace
}  // namespace velna::host
