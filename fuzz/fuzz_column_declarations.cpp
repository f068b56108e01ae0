// The column declarations a statement carries in its comment,
//   /*+ COLUMNS(PESO NUMBER(12,3), CLIENTE VARCHAR2(103)) */
// and the declared types of the drivers' columns. A declaration is refused
// with DataError or read into sane fields: a name in capitals under its own
// key, no negative size or precision (a negative scale is Oracle's rounding
// to tens, hundreds...), and a whole-number type only for a precision of at
// most 18 digits as written.
#include "FuzzCheck.h"

#include "platform/data/ColumnDeclarations.h"
#include "platform/data/Errors.h"

#include <QRegularExpression>

#include <cstdint>

using namespace velna::data;

namespace {

bool integral(FieldType type) {
    return type == FieldType::Int8 || type == FieldType::Int16 || type == FieldType::Int32 ||
           type == FieldType::Int64;
}

void checkField(const FieldDef& f) {
    FUZZ_CHECK(f.size >= 0 && f.precision >= 0);
}

// NUMBER(p[,s]), whole, read as a whole-number type: p as written, leading
// zeros aside, at most 18 digits. (Other text holding "INT" is an integer,
// as SQLite's own rule for declared types has it.)
void checkNumber(const FieldDef& f, const QString& declaration) {
    static const QRegularExpression number(
        QStringLiteral(
            R"(^\s*(?:NUMBER|NUMERIC|DECIMAL)\s*\(\s*0*(\d+)\s*(?:,\s*-?\d+\s*)?\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = number.match(declaration);
    if (integral(f.type) && m.hasMatch()) {
        FUZZ_CHECK(m.captured(1).size() <= 2 && m.captured(1).toInt() <= 18);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto f = fieldFromDeclaration(text)) {
        checkField(*f);
        checkNumber(*f, text);
    }
    try {
        const QHash<QString, FieldDef> columns = declaredColumns(text);
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            FUZZ_CHECK(!it.key().isEmpty() && it.key() == it.key().toUpper());
            checkField(it.value());
        }
    } catch (const DataError&) {
        // A malformed declaration is refused; nothing else may escape.
    }
    return 0;
}
