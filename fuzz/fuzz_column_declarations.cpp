// The column declarations a statement carries in its comment,
//   /*+ COLUMNS(PESO NUMBER(12,3), CLIENTE VARCHAR2(103)) */
// and the declared types of the drivers' columns. A declaration is refused
// with DataError or read into sane fields: a name in capitals under its own
// key, no negative size, precision or scale.
#include "FuzzCheck.h"

#include "platform/data/ColumnDeclarations.h"
#include "platform/data/Errors.h"

#include <cstdint>

using namespace velna::data;

namespace {

void checkField(const FieldDef& f) {
    FUZZ_CHECK(f.size >= 0 && f.precision >= 0 && f.scale >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto f = fieldFromDeclaration(text)) {
        checkField(*f);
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
