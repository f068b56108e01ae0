#pragma once

struct sqlite3;

namespace velna::data {

// SQL functions the other backends have built in and statements written for
// them rely on, installed on every SQLite session:
//   to_number(x)  a number from its text: blanks around it, a sign, digits with
//                 an optional decimal point (a full stop) and an exponent; NULL
//                 and '' give NULL; any other text fails the statement, as the
//                 servers refuse a text that is not a number.
//   upper(x), lower(x)  every letter changed, accented ones included (SQLite's
//                 own change a to z only).
//   X LIKE Y [ESCAPE Z]  with the case of letters counting, as on the servers
//                 (SQLite's own LIKE ignores the case of a to z).
void registerSqliteFunctions(sqlite3* db);

}  // namespace velna::data
