/*
 * Makes the demo plants on demand, on SQLite or PostgreSQL, and hands out where each one lies.
 * sqlite() and postgres() work alike: they answer from a map when the size was asked for before,
 * else take the plant that already exists, else build one under a working name with
 * createHostDatabase and then generateDemoPlant, and rename it. keepDir_ decides on both backends
 * whether a plant outlives the run; the temporary folder and dropAtEnd_ clear away those that do
 * not.
 */
#include "Plants.h"

#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"
#include "platform/data/Query.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <unistd.h>

namespace velna::bench {

namespace {

void connectPg(data::Connection& c, const QString& uri, const QString& user,
               const QString& password) {
    c.setServerName(uri);
    c.setUserName(user);
    c.setPassword(password);
    c.open();
}

// Turns days into the generator's options: 100k is 20 days of 860 head, 17,200 head in all.
hostdb::PlantOptions options(const PlantSize& size) {
    hostdb::PlantOptions o;
    o.days = size.days;
    o.headPerDay = 860;
    return o;
}

}  // namespace

const std::vector<PlantSize>& plantSizes() {
    // Static, so the pointers plantSize() hands out into this list stay valid after the call.
    static const std::vector<PlantSize> sizes{
        {"10k", 2}, {"30k", 6}, {"100k", 20}, {"300k", 60}, {"1M", 200}};
    return sizes;
}

const PlantSize* plantSize(const QString& name) {
    for (const PlantSize& s : plantSizes()) {
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

std::vector<PlantSize> plantSizesFrom(const char* variable, const QString& fallback,
                                      QString* unknown) {
    // A variable set to an empty text does not bring in the fallback: it gives no sizes and leaves
    // *unknown as it was, so an empty answer alone is no sign of an error. A name given twice is
    // returned twice.
    const QString text = qEnvironmentVariable(variable, fallback);
    std::vector<PlantSize> out;
    for (const QString& name : text.split(u',', Qt::SkipEmptyParts)) {
        const PlantSize* s = plantSize(name.trimmed());
        if (!s) {
            *unknown = name.trimmed();
            return {};
        }
        out.push_back(*s);
    }
    return out;
}

QString benchRolePassword() {
    return QStringLiteral("papel-do-benchmark");
}

// An unset VELNA_TEST_PG leaves pgUri_ empty, and postgres() then answers an empty URI instead of
// connecting.
Plants::Plants() {
    hostdb::registerSqliteRoutines();
    keepDir_ = qEnvironmentVariable("VELNA_BENCH_PLANTS");
    pgUri_ = qEnvironmentVariable("VELNA_TEST_PG");
    pgUser_ = qEnvironmentVariable("VELNA_TEST_PG_USER");
    pgPassword_ = qEnvironmentVariable("VELNA_TEST_PG_PASSWORD");
}

// Drops the databases postgres() noted for this run, each over a fresh connection; FORCE ends
// sessions still open on them. Errors are swallowed because an exception leaving a destructor
// would end the program, and a failed drop does not keep the loop from the next name.
Plants::~Plants() {
    for (const QString& name : dropAtEnd_) {
        try {
            data::Connection server;
            connectPg(server, pgUri_, pgUser_, pgPassword_);
            server.executeScript(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (...) {
        }
    }
}

QString Plants::sqlite(const PlantSize& size) {
    // The reference points into the map and is filled last, so a plant that failed to build leaves
    // the entry empty and the next call tries again.
    QString& file = lite_[size.name];
    if (!file.isEmpty()) {
        return file;
    }
    const QString name = QStringLiteral("plant-%1.sqlite").arg(QLatin1String(size.name));
    const QString path = keepDir_.isEmpty() ? dir_.filePath(name) : QDir(keepDir_).filePath(name);
    if (!QFile::exists(path)) {
        // the working name does not end in .sqlite: the prefix says which driver opens it
        const QString making = path + QStringLiteral(".making");
        // A run cut short may have left this working file, and the new plant must not be built on
        // top of it.
        QFile::remove(making);
        const QString serverName = QStringLiteral("sqlite:") + making;
        {
            data::Connection c;
            c.setServerName(serverName);
            c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
            c.open();
            hostdb::createHostDatabase(c, benchRolePassword());
            // The setting is taken out again so that the second open works on the file already
            // made.
            c.params().remove(u"CreateDatabase");
            c.open();
            hostdb::generateDemoPlant(c, options(size));
            c.close();
        }
        // The connection is closed by now, so the file is whole when it gets its final name.
        // QFile::rename does not overwrite, so this also fails when another run has put a plant
        // there meanwhile.
        if (!QFile::rename(making, path)) {
            throw data::DataError(QStringLiteral("cannot rename the plant made for size %1")
                                      .arg(QLatin1String(size.name)));
        }
    }
    file = path;
    return file;
}

// The tag is lower case because the names go unquoted into CREATE and ALTER DATABASE, which fold
// them, while the pg_database lookup compares exactly: 1M gives velna_plant_1m. Without a kept
// folder the process id keeps two runs on one server apart.
QString Plants::databaseName(const PlantSize& size) const {
    const QString tag = QString::fromLatin1(size.name).toLower();
    return keepDir_.isEmpty() ? QStringLiteral("velna_bench_%1_%2").arg(getpid()).arg(tag)
                              : QStringLiteral("velna_plant_%1").arg(tag);
}

QString Plants::postgresDatabase(const PlantSize& size) const {
    return databaseName(size);
}

QString Plants::postgres(const PlantSize& size) {
    QString& uri = pg_[size.name];
    if (!uri.isEmpty() || pgUri_.isEmpty()) {
        return uri;
    }
    const QString database = databaseName(size);
    QUrl url(pgUri_);
    url.setPath(u'/' + database);
    data::Connection server;
    connectPg(server, pgUri_, pgUser_, pgPassword_);
    data::Query exists(server);
    exists.setSql(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :NAME"));
    exists.paramByName(u"NAME").setAsString(database);
    if (exists.open().isEmpty()) {
        const QString making = database + QStringLiteral("_making");
        // PostgreSQL refuses DROP and CREATE DATABASE inside a transaction block; each is sent as
        // a script of its own.
        server.executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(making));
        server.executeScript(QStringLiteral("CREATE DATABASE %1").arg(making));
        QUrl makingUrl(pgUri_);
        makingUrl.setPath(u'/' + making);
        {
            // c ends with this block, before the rename: PostgreSQL refuses to rename a database
            // that another session is connected to.
            data::Connection c;
            connectPg(c, makingUrl.toString(), pgUser_, pgPassword_);
            hostdb::createHostDatabase(c, benchRolePassword());
            hostdb::generateDemoPlant(c, options(size));
        }
        server.executeScript(
            QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(making, database));
    }
    if (keepDir_.isEmpty()) {
        dropAtEnd_.push_back(database);
    }
    // The benchmark's login may see the plant's first company, as a user of it would.
    data::Connection c;
    connectPg(c, url.toString(), pgUser_, pgPassword_);
    // NOT EXISTS makes this repeatable: on a kept plant a later run finds the row and adds
    // nothing.
    c.executeScript(
        QStringLiteral("INSERT INTO velna.usuario_empresa (usuario, codigo_empresa) "
                       "SELECT upper(session_user::text), 1 WHERE NOT EXISTS (SELECT 1 FROM "
                       "velna.usuario_empresa WHERE upper(usuario) = upper(session_user::text) "
                       "AND codigo_empresa = 1)"));
    uri = url.toString();
    return uri;
}

}  // namespace velna::bench
