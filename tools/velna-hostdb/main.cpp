// velna-hostdb: creates a plant's host database with a demo plant in it, on a
// new SQLite file or an empty PostgreSQL database, and says what it made.
//
// Passwords never come from the command line: PostgreSQL's from the libpq
// environment (PGUSER, PGPASSWORD, ~/.pgpass), the role's from VELNA_ROLE_PASSWORD.

#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QUrl>

namespace {

using namespace velna;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Ends the run with one line on standard error and a non-zero status: 2 for
// a wrong command line, 1 for anything else.
struct Failure {
    QString message;
    int status;
};

[[noreturn]] void fail(const QString& message, int status = 1) {
    throw Failure{message, status};
}

struct Target {
    QString serverName;
    bool sqlite = true;
    QString file;
};

Target targetFrom(const QCommandLineParser& args) {
    const bool sqlite = args.isSet(QStringLiteral("sqlite"));
    const bool postgres = args.isSet(QStringLiteral("postgres"));
    if (sqlite == postgres) {
        fail(QStringLiteral("give either --sqlite FILE or --postgres URI"), 2);
    }
    Target t;
    if (sqlite) {
        t.file = args.value(QStringLiteral("sqlite"));
        if (t.file.isEmpty()) {
            fail(QStringLiteral("--sqlite needs a file name"), 2);
        }
        if (QFileInfo::exists(t.file)) {
            fail(QStringLiteral("%1 already exists; choose a new file").arg(t.file));
        }
        t.serverName = QStringLiteral("sqlite:") + t.file;
        return t;
    }
    t.sqlite = false;
    t.serverName = args.value(QStringLiteral("postgres"));
    const QUrl url(t.serverName);
    if (!t.serverName.startsWith(QLatin1String("postgresql://")) &&
        !t.serverName.startsWith(QLatin1String("postgres://"))) {
        fail(QStringLiteral("--postgres needs a postgresql:// URI"), 2);
    }
    if (!url.password().isEmpty()) {
        fail(QStringLiteral(
                 "the URI carries a password; give it in PGPASSWORD or ~/.pgpass instead"),
             2);
    }
    return t;
}

int intOption(const QCommandLineParser& args, const QString& name, int fallback) {
    if (!args.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const int v = args.value(name).toInt(&ok);
    if (!ok) {
        fail(QStringLiteral("--%1 must be a whole number, not '%2'").arg(name, args.value(name)),
             2);
    }
    return v;
}

hostdb::PlantOptions plantOptions(const QCommandLineParser& args) {
    hostdb::PlantOptions o;
    if (args.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        o.seed = args.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) {
            fail(QStringLiteral("--seed must be a number from 0 to 4294967295"), 2);
        }
    }
    o.days = intOption(args, QStringLiteral("days"), o.days);
    o.headPerDay = intOption(args, QStringLiteral("head-per-day"), o.headPerDay);
    if (args.isSet(QStringLiteral("first-day"))) {
        o.firstDay = QDate::fromString(args.value(QStringLiteral("first-day")), Qt::ISODate);
    }
    if (args.isSet(QStringLiteral("gerar-estoque-abate"))) {
        const QString v = args.value(QStringLiteral("gerar-estoque-abate")).toUpper();
        if (v != QLatin1String("P") && v != QLatin1String("N")) {
            fail(QStringLiteral("--gerar-estoque-abate must be P or N"), 2);
        }
        o.stockFromSlaughter = v == QLatin1String("P");
    }
    if (args.isSet(QStringLiteral("demo-user"))) {
        o.demoUser = args.value(QStringLiteral("demo-user"));
    }
    if (const QString problem = o.problem(); !problem.isEmpty()) {
        fail(problem, 2);
    }
    return o;
}

QString seconds(qint64 ms) {
    return QLocale::c().toString(static_cast<double>(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

}  // namespace

int run(QCoreApplication& app);

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    try {
        return run(app);
    } catch (const Failure& f) {
        QTextStream err(stderr);
        err << "velna-hostdb: " << f.message << Qt::endl;
        return f.status;
    }
}

int run(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("velna-hostdb"));

    QCommandLineParser args;
    args.setApplicationDescription(
        QStringLiteral("Creates a plant's host database holding a demo plant.\n"
                       "PostgreSQL credentials come from the URI's user and the libpq environment "
                       "(PGUSER, PGPASSWORD, ~/.pgpass); the password of the role VELNA_USER from "
                       "VELNA_ROLE_PASSWORD."));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("sqlite"), QStringLiteral("Create the new SQLite file <file>."),
         QStringLiteral("file")},
        {QStringLiteral("postgres"),
         QStringLiteral("Fill the empty PostgreSQL database <uri> (postgresql://host:port/db)."),
         QStringLiteral("uri")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the plant (default 1)."),
         QStringLiteral("n")},
        {QStringLiteral("days"), QStringLiteral("Slaughter days (default 5)."),
         QStringLiteral("n")},
        {QStringLiteral("head-per-day"), QStringLiteral("Head slaughtered per day (default 200)."),
         QStringLiteral("n")},
        {QStringLiteral("first-day"), QStringLiteral("First slaughter day (default 2024-02-26)."),
         QStringLiteral("yyyy-mm-dd")},
        {QStringLiteral("gerar-estoque-abate"),
         QStringLiteral("The plant switch GERAR_ESTOQUE_ABATE, P or N (default P)."),
         QStringLiteral("P|N")},
        {QStringLiteral("demo-user"),
         QStringLiteral("Login that may see the first company only (default VELNA_DEMO)."),
         QStringLiteral("name")},
    });
    args.process(app);
    if (!args.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument '%1'").arg(args.positionalArguments().first()), 2);
    }

    const Target target = targetFrom(args);
    const hostdb::PlantOptions options = plantOptions(args);
    const QString rolePassword = qEnvironmentVariable("VELNA_ROLE_PASSWORD");
    if (rolePassword.isEmpty()) {
        fail(QStringLiteral(
                 "set VELNA_ROLE_PASSWORD to the password the role VELNA_USER is to have"),
             2);
    }

    hostdb::registerSqliteRoutines();
    data::Connection c;
    c.setServerName(target.serverName);
    if (target.sqlite) {
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    } else {
        c.setUserName(QUrl(target.serverName).userName());
    }

    QElapsedTimer clock;
    clock.start();
    bool created = false;
    try {
        c.open();
        if (!target.sqlite && hostdb::hostDatabaseExists(c)) {
            fail(QStringLiteral("the database already has the VELNA schema; give an empty one"));
        }
        hostdb::createHostDatabase(c, rolePassword);
        created = true;
        const qint64 schemaMs = clock.elapsed();
        const hostdb::PlantSummary summary = hostdb::generateDemoPlant(c, options);
        const qint64 totalMs = clock.elapsed();
        const qint64 bytes = hostdb::databaseSize(c);

        const QLocale numbers = QLocale::c();
        out() << "velna-hostdb: " << (target.sqlite ? target.file : QStringLiteral("PostgreSQL"))
              << " holds a demo plant (seed " << options.seed << ", " << options.days << " days of "
              << options.headPerDay << " head from " << options.firstDay.toString(Qt::ISODate)
              << ")\n";
        for (const auto& [table, rows] : summary.rows) {
            out() << "  " << table.leftJustified(36, u' ')
                  << numbers.toString(rows).rightJustified(10) << '\n';
        }
        out() << "  " << QStringLiteral("shipped quarters").leftJustified(36, u' ')
              << numbers.toString(summary.shippedQuarters).rightJustified(10) << '\n';
        out() << "  schema " << seconds(schemaMs) << ", plant " << seconds(totalMs - schemaMs)
              << ", total " << seconds(totalMs) << "; database size "
              << numbers.toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) << " MiB"
              << Qt::endl;
    } catch (const data::DataError& e) {
        c.close();
        // A half-made file is of no use (it did not exist before); a
        // PostgreSQL database is the caller's.
        if (target.sqlite) {
            QFile::remove(target.file);
        }
        fail(
            created
                ? QStringLiteral("the plant could not be written: %1").arg(e.message().simplified())
                : e.message().simplified());
    }
    return 0;
}
