// Stopping a statement from another thread, the connection held by one thread,
// and the statement timeout, on real databases. A statement is stopped while
// it runs and while its rows arrive, then the same session must answer the
// next statement at once.

#include "platform/data/Errors.h"
#include "platform/data/Query.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include <signal.h>

namespace velna::data {
namespace {

using test::TestBackend;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Statements that never end on their own, in each dialect: one that computes
// before its first row, one that sends rows forever.
QString endlessStatement(bool pg) {
    return pg ? QStringLiteral("SELECT pg_sleep(600) AS X")
              : QStringLiteral(
                    "WITH RECURSIVE C(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM C) "
                    "SELECT COUNT(*) AS X FROM C");
}
QString endlessRows(bool pg) {
    // The series in the select list streams (in FROM it would be made whole
    // first); pg_sleep(0) lets the server look at a cancel on every row, as
    // the joins of a real statement do.
    return pg ? QStringLiteral(
                    "SELECT N, pg_sleep(0) AS S "
                    "FROM (SELECT generate_series(1, 1000000000) AS N) G")
              : QStringLiteral(
                    "WITH RECURSIVE C(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM C) "
                    "SELECT N FROM C");
}

// Runs a query on a thread of its own, as a background run does; the
// connection is the thread's until it ends.
std::future<DataSet> openElsewhere(Connection& c, const QString& sql) {
    return std::async(std::launch::async, [&c, sql] {
        const ConnectionLease lease(c);
        Query q(c);
        q.setSql(sql);
        return q.open();
    });
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The session answers a plain statement with its whole result.
void expectUsable(Connection& c) {
    ASSERT_TRUE(c.connected());
    Query q(c);
    q.setSql(QStringLiteral("SELECT 41 + 1 AS X"));
    const DataSet set = q.open();
    ASSERT_EQ(set.recordCount(), 1);
    EXPECT_EQ(set.valueAt(0, 0).toLongLong(), 42);
}

class Cancel : public test::BackendTest {
  protected:
    bool pg() const { return test::onPostgres(GetParam()); }
};

TEST_P(Cancel, StopsAStatementWhileItComputesAndWhileItsRowsArrive) {
    Connection& c = *connection;
    const std::shared_ptr<CancelHandle>& handle = c.cancelHandle();
    struct Case {
        const char* what;
        QString sql;
        bool waitForRows;
    };
    std::vector<Case> cases{{"before its first row", endlessStatement(pg()), false}};
    // SQLite's ODBC driver reads a whole result before SQLExecute returns: no
    // row arrives before the end, so its cancel is the first case's.
    if (GetParam() != TestBackend::OdbcSqlite) {
        cases.push_back({"while its rows arrive", endlessRows(pg()), true});
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        handle->reset();
        auto run = openElsewhere(c, k.sql);
        // A failed assertion still stops the statement before the test ends.
        struct StopAnyway {
            CancelHandle& handle;
            std::future<DataSet>& run;
            ~StopAnyway() {
                if (run.valid()) {
                    handle.cancel();
                    run.wait();
                }
            }
        } stopAnyway{*handle, run};
        if (k.waitForRows) {
            ASSERT_TRUE(waitFor([&] { return handle->rowsFetched() > 100; }, 30s));
        } else {
            std::this_thread::sleep_for(300ms);
            ASSERT_EQ(run.wait_for(0s), std::future_status::timeout) << "ended on its own";
        }
        const auto asked = Clock::now();
        handle->cancel();
        ASSERT_EQ(run.wait_for(10s), std::future_status::ready) << "the cancel did not stop it";
        // Rows the server sent before it heard are still read (seconds, on a
        // busy machine, for a statement that streams): a bound far below the
        // statement's own length, not a speed goal.
        EXPECT_LT(Clock::now() - asked, 10s);
        EXPECT_THROW(run.get(), CancelledError);
        EXPECT_FALSE(c.leased());
        handle->reset();
        expectUsable(c);
    }
}

TEST_P(Cancel, ARequestStandsUntilResetSoTheNextStatementOfARunStopsToo) {
    Connection& c = *connection;
    c.cancelHandle()->cancel();
    Query q(c);
    q.setSql(QStringLiteral("SELECT 1 AS X"));
    EXPECT_THROW(q.open(), CancelledError);
    EXPECT_THROW(q.execSql(), CancelledError);
    c.cancelHandle()->reset();
    EXPECT_EQ(c.cancelHandle()->rowsFetched(), 0);
    expectUsable(c);
    EXPECT_EQ(c.cancelHandle()->rowsFetched(), 1);
}

TEST_P(Cancel, ALeasedConnectionRefusesEveryOtherThread) {
    Connection& c = *connection;
    {
        const ConnectionLease lease(c);
        auto other = std::async(std::launch::async, [&c] {
            Query q(c);
            q.setSql(QStringLiteral("SELECT 1 AS X"));
            q.open();
        });
        EXPECT_THROW(other.get(), DataError);
        auto reopen = std::async(std::launch::async, [&c] { c.open(); });
        EXPECT_THROW(reopen.get(), DataError);
        expectUsable(c);  // the holder itself goes on
    }
    EXPECT_FALSE(c.leased());
    auto after = std::async(std::launch::async, [&c] { expectUsable(c); });
    after.get();
}

// A statement that outlives the timeout fails with a TimeoutError near it,
// and a live session goes on. Not asked of SQLite's ODBC driver: its query
// timeout bounds only the wait for a lock.
class Timeout : public Cancel {};

TEST_P(Timeout, AStatementPastTheTimeoutFailsAndTheSessionGoesOn) {
    Connection& c = *connection;
    c.setStatementTimeout(1);
    scratch->connect(c);
    Query q(c);
    q.setSql(endlessStatement(pg()));
    const auto start = Clock::now();
    try {
        q.open();
        FAIL() << "expected a TimeoutError";
    } catch (const TimeoutError& e) {
        EXPECT_EQ(e.seconds(), 1);
    }
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
    expectUsable(c);
}

// The wait for another session's lock is part of the statement: the timeout
// ends it too, however long the session would wait for locks otherwise.
TEST_P(Timeout, AWaitForAnotherSessionsLockEndsAtTheTimeoutToo) {
    exec(QStringLiteral("CREATE TABLE T_ESPERA (X INTEGER)"));
    exec(QStringLiteral("INSERT INTO T_ESPERA (X) VALUES (1)"));
    Connection& c = *connection;
    c.params().setValue(QStringLiteral("BusyTimeout"), QStringLiteral("60000"));
    c.setStatementTimeout(1);
    scratch->connect(c);
    Connection holder;
    scratch->connect(holder);
    holder.executeScript(
        pg() ? QStringLiteral("BEGIN; LOCK TABLE T_ESPERA IN ACCESS EXCLUSIVE MODE;")
             : QStringLiteral("BEGIN EXCLUSIVE;"));
    Query q(c);
    q.setSql(QStringLiteral("SELECT X FROM T_ESPERA"));
    EXPECT_THROW(q.open(), TimeoutError);
    holder.close();
    expectUsable(c);
}

INSTANTIATE_TEST_SUITE_P(Backends, Cancel, test::allBackends(), test::backendName);
INSTANTIATE_TEST_SUITE_P(Backends, Timeout,
                         ::testing::Values(TestBackend::Sqlite, TestBackend::Postgres,
                                           TestBackend::OdbcPostgres),
                         test::backendName);

// A backend that stops answering altogether (its process frozen, as a hung
// server or a dead link looks from here): neither the server's timeout nor a
// cancel request reaches it, so the client gives the session up itself.
class FrozenBackend : public test::BackendTest {
  protected:
    void freeze(Connection& c) {
        Query q(c);
        q.setSql(QStringLiteral("SELECT pg_backend_pid() AS PID"));
        pid_ = static_cast<pid_t>(q.open().valueAt(0, 0).toLongLong());
        ASSERT_GT(pid_, 0);
        ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
        }
        test::BackendTest::TearDown();
    }
    pid_t pid_ = 0;
};

TEST_P(FrozenBackend, TheTimeoutEndsTheWaitAndTheNextOpenMakesANewSession) {
    Connection& c = *connection;
    c.setStatementTimeout(2);
    scratch->connect(c);
    freeze(c);
    Query q(c);
    q.setSql(QStringLiteral("SELECT 1 AS X"));
    const auto start = Clock::now();
    EXPECT_THROW(q.open(), TimeoutError);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 3s);
    EXPECT_FALSE(c.connected());
    scratch->connect(c);
    expectUsable(c);
}

TEST_P(FrozenBackend, ACancelEndsTheWaitEvenWithoutATimeout) {
    Connection& c = *connection;
    freeze(c);
    auto run = openElsewhere(c, QStringLiteral("SELECT 1 AS X"));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(run.wait_for(0s), std::future_status::timeout);
    const auto asked = Clock::now();
    c.cancelHandle()->cancel();
    ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
    EXPECT_LT(Clock::now() - asked, 2s);
    EXPECT_THROW(run.get(), CancelledError);
    EXPECT_FALSE(c.connected());
    c.cancelHandle()->reset();
    scratch->connect(c);
    expectUsable(c);
}

INSTANTIATE_TEST_SUITE_P(Postgres, FrozenBackend, ::testing::Values(TestBackend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace velna::data
