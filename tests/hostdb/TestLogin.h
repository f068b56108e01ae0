#pragma once

#include "platform/data/Connection.h"
#include "support/HostDatabases.h"

#include <QString>

namespace velna::hostdb::test {

using velna::test::HostDatabase;
using velna::test::TestBackend;

// The login of the tests: the PostgreSQL test user, and the same name on SQLite,
// so that the routines that look at the login answer alike on both.
inline QString testUser() {
    const auto pg = velna::test::pgServer();
    return pg && !pg->user.isEmpty() ? pg->user : QStringLiteral("velna_test");
}

// Opens `c` on the host database as a session of testUser().
inline void connectAsTestUser(const HostDatabase& db, data::Connection& c) {
    db.configure(c);
    c.setUserName(testUser());
    c.open();
}

}  // namespace velna::hostdb::test
