#include "SqliteFunctions.h"

#include "../../Errors.h"
#include "../../TextValues.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace velna::data {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether `text` (without surrounding blanks) is a number and, if so, whether
// it is written as a whole number.
bool readNumber(std::string_view text, bool& whole) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    whole = true;
    if (i < text.size() && text[i] == '.') {
        whole = false;
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        whole = false;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        size_t exponent = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0) {
            return false;
        }
    }
    return i == text.size();
}

void fail(sqlite3_context* ctx, const char* what, std::string_view text) {
    const std::string message = std::string(what) + ": \"" + std::string(text) + "\"";
    sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

void toNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            sqlite3_result_value(ctx, v);
            return;
        default:
            break;
    }
    const char* raw = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const std::string_view all(raw ? raw : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    if (all.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    size_t begin = 0;
    size_t end = all.size();
    while (begin < end && isBlank(all[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(all[end - 1])) {
        --end;
    }
    std::string_view text = all.substr(begin, end - begin);
    bool whole = false;
    if (!readNumber(text, whole)) {
        fail(ctx, "invalid input syntax for a number", all);
        return;
    }
    // Read the C way whatever the process locale says about separators.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    if (whole) {
        if (const auto n = parseIntegerText(text)) {
            sqlite3_result_int64(ctx, *n);
            return;
        }
    }
    if (const auto d = parseDoubleText(text)) {
        sqlite3_result_double(ctx, *d);
        return;
    }
    fail(ctx, "number out of range", all);
}

}  // namespace

void registerSqliteFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    if (sqlite3_create_function_v2(db, "to_number", 1, flags, nullptr, toNumber, nullptr, nullptr,
                                   nullptr) != SQLITE_OK) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), QString(),
                            sqlite3_extended_errcode(db));
    }
}

}  // namespace velna::data
