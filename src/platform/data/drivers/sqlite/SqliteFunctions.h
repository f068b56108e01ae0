#pragma once

struct sqlite3;

namespace velna::data {

// SQL functions the other backends have built in and statements written for
// them rely on, installed on every SQLite session:
//   to_number(x)  a number from its text: blanks around it, a sign, digits with
//                 an optional decimal point (a full stop) and an exponent; NULL
//                 and '' give NULL; any other text fails the statement, as the
//                 servers refuse a text that is not a number.
void registerSqliteFunctions(sqlite3* db);

}  // namespace velna::data
