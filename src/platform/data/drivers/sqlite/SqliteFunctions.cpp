/*
 * Gives a SQLite session its own number reading, case mapping and LIKE, written as callbacks that
 * SQLite calls for each use in a statement. registerSqliteFunctions binds the callbacks to one
 * connection. A callback takes its arguments as sqlite3_value, works on UTF-8 views or QString,
 * and reports either a value or an error through the context. LIKE works in two stages: the
 * pattern becomes a list of items, then the items are matched against the text. The callbacks
 * share no state, which their registration as deterministic depends on.
 */
#include "SqliteFunctions.h"

#include "../../Errors.h"
#include "../../TextValues.h"

#include <QString>

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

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
    // Reads sign, digits, point, digits and exponent in that order with one index, and accepts the
    // text only if the index reaches its end. "-1.5e3" passes with whole false. "12a" stops at
    // index 2 of 3 and is refused.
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
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "-" do
    // not.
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
        // An "e" must bring at least one digit: "1e" and "1e+" are not numbers.
        if (exponent == 0) {
            return false;
        }
    }
    return i == text.size();
}

// Makes the running statement fail with this message. SQLite copies the text, so the local string
// may go away on return.
void fail(sqlite3_context* ctx, const char* what, std::string_view text) {
    const std::string message = std::string(what) + ": \"" + std::string(text) + "\"";
    sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
}

// Numbers pass through with their type unchanged. Text is trimmed, checked by readNumber and only
// then converted, first as an integer if written as one, else as a double.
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
    // The byte count is asked for after the conversion to text, so that it measures the UTF-8 form
    // that `raw` points to.
    const std::string_view all(raw ? raw : "", static_cast<size_t>(sqlite3_value_bytes(v)));
    // Tested before trimming: '' gives NULL, but a text of blanks alone goes on to readNumber and
    // fails for want of a digit.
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
        // Looking at the first character needs a text that isn't empty, which readNumber has
        // ensured by demanding a digit. "+5" goes on as "5".
        text.remove_prefix(1);
    }
    if (whole) {
        // A whole number for which parseIntegerText gives nothing isn't refused here but tried as
        // a double below.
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

// Takes the length from SQLite instead of searching for a terminator, so a NUL character inside
// the text doesn't cut it short.
QString textOf(sqlite3_value* v) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                             sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `utf8` is destroyed when this returns.
    sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

// upper() and lower() over every letter, not only a to z, as the servers
// change them: a search in capitals must find "AÇÃO" in "ação".
void upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The result can be longer than the argument: "ß" becomes "SS".
    resultText(ctx, textOf(argv[0]).toUpper());
}

void lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, textOf(argv[0]).toLower());
}

// One element of a LIKE pattern: any run of characters ("%"), exactly one
// character ("_"), or a literal character.
struct PatternItem {
    enum Kind { AnyRun, OneChar, Literal } kind;
    char32_t c = 0;
};

std::vector<PatternItem> readPattern(const std::u32string& pattern, char32_t escape) {
    std::vector<PatternItem> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        // The character after the escape is taken literally and skipped by ++i: with escape "\",
        // the pattern "5\%" gives the literals "5" and "%". An escape that ends the pattern has
        // nothing to protect and is read like an ordinary character.
        if (escape != 0 && c == escape && i + 1 < pattern.size()) {
            items.push_back({PatternItem::Literal, pattern[++i]});
        } else if (c == U'%') {
            items.push_back({PatternItem::AnyRun, 0});
        } else if (c == U'_') {
            items.push_back({PatternItem::OneChar, 0});
        } else {
            items.push_back({PatternItem::Literal, c});
        }
    }
    return items;
}

// Matching with one backtrack point, the last "%" seen: linear in practice.
bool likeMatch(const std::vector<PatternItem>& p, const std::u32string& s) {
    size_t pi = 0, si = 0;
    size_t starP = std::string::npos, starS = 0;
    while (si < s.size()) {
        // Tested before the comparison of characters, because an AnyRun item carries c = 0 and
        // must not be compared with the text. The run starts out empty.
        if (pi < p.size() && p[pi].kind == PatternItem::AnyRun) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && (p[pi].kind == PatternItem::OneChar || p[pi].c == s[si])) {
            ++pi;
            ++si;
        } else if (starP != std::string::npos) {
            // On a mismatch the last "%" swallows one character more and matching resumes after
            // it. For "%ab" on "aab", "b" fails against the second "a", starS becomes 1, and "ab"
            // then matches from there.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be "%", each matching nothing:
    // "ab%" matches "ab".
    while (pi < p.size() && p[pi].kind == PatternItem::AnyRun) {
        ++pi;
    }
    return pi == p.size();
}

// Whole code points, so that "_" matches one character even where UTF-16 needs a surrogate pair
// for it.
std::u32string ucs4(const QString& text) {
    const QList<uint> points = text.toUcs4();
    return std::u32string(points.begin(), points.end());
}

// "X LIKE Y [ESCAPE Z]" calls like(Y, X[, Z]). SQLite's own LIKE ignores the
// case of a to z; the servers' LIKE does not, so the same search finds the same
// rows on every backend.
void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // A NULL in any position, the escape included, makes the result NULL instead of false.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        const std::u32string e = ucs4(textOf(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.front();
    }
    const bool match = likeMatch(readPattern(ucs4(textOf(argv[0])), escape), ucs4(textOf(argv[1])));
    sqlite3_result_int(ctx, match ? 1 : 0);
}

}  // namespace

void registerSqliteFunctions(sqlite3* db) {
    // SQLITE_DETERMINISTIC lets SQLite reuse results and keep them in indexes on expressions, so
    // after a change in what a function returns such indexes must be rebuilt. SQLITE_INNOCUOUS
    // allows the calls in views and triggers even where the schema isn't trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    struct Function {
        const char* name;
        int arguments;
        void (*call)(sqlite3_context*, int, sqlite3_value**);
    };
    const Function functions[] = {
        {"to_number", 1, toNumber}, {"upper", 1, upper}, {"lower", 1, lower},
        {"like", 2, like},          {"like", 3, like},
    };
    // SQLite tells functions apart by name and argument count, so LIKE needs one entry without
    // ESCAPE and one with it. Where a built-in has the same name and count, the entry replaces it
    // on this connection.
    for (const Function& f : functions) {
        if (sqlite3_create_function_v2(db, f.name, f.arguments, flags, nullptr, f.call, nullptr,
                                       nullptr, nullptr) != SQLITE_OK) {
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), QString(),
                                sqlite3_extended_errcode(db));
        }
    }
}

}  // namespace velna::data
