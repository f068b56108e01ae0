// velna-hostdb: creates a plant's host database with a demo plant in it, on a
// new SQLite file or an empty PostgreSQL database, and says what it made.
//
// Passwords never come from the command line: PostgreSQL's from the libpq
// environment (PGUSER, PGPASSWORD, ~/.pgpass), the role's from VELNA_ROLE_PASSWORD.

#include "common/CommandLine.h"
#include "hostdb/demo/DemoPlant.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Connection.h"
#include "platform/data/Errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

namespace {

using namespace velna;

// One stream for all normal output, so the pieces keep their order in a single buffer. A plain
// '\n' does not flush it; callers end with Qt::endl or Qt::flush.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Ends the run with one line on standard error and a status: 2 for a wrong
// command line, 1 for anything else.
struct Failure {
    QString message;
    int status;
};

[[noreturn]] void fail(const QString& message, int status = 1) {
    throw Failure{message, status};
}

// Where the database is to be made. serverName is what the connection receives; file is filled
// only for SQLite and is what run deletes after a failure.
struct Target {
    QString serverName;
    bool sqlite = true;
    QString file;
};

Target targetFrom(const QCommandLineParser& args) {
    const bool sqlite = args.isSet(QStringLiteral("sqlite"));
    const bool postgres = args.isSet(QStringLiteral("postgres"));
    // Equal flags mean that both options were given or neither was, so one comparison rejects both
    // cases.
    if (sqlite == postgres) {
        fail(QStringLiteral("indique --sqlite ARQUIVO ou --postgres URI (um dos dois)"), 2);
    }
    Target t;
    if (sqlite) {
        t.file = args.value(QStringLiteral("sqlite"));
        if (t.file.isEmpty()) {
            fail(QStringLiteral("--sqlite precisa do nome de um arquivo"), 2);
        }
        // The clean-up in run relies on this check: it may delete the file after a failure because
        // the file was not there at the start. The status is 1, as the command line itself is well
        // formed.
        if (QFileInfo::exists(t.file)) {
            fail(QStringLiteral("o arquivo \"%1\" já existe; escolha um arquivo novo").arg(t.file));
        }
        t.serverName = QStringLiteral("sqlite:") + t.file;
        return t;
    }
    t.sqlite = false;
    t.serverName = args.value(QStringLiteral("postgres"));
    const QUrl url(t.serverName);
    if (!t.serverName.startsWith(QLatin1String("postgresql://")) &&
        !t.serverName.startsWith(QLatin1String("postgres://"))) {
        fail(QStringLiteral("--postgres precisa de uma URI postgresql://"), 2);
    }
    // A user name in the URI is accepted and used later by run; a password there is refused, since
    // it would have stood on the command line.
    if (!url.password().isEmpty()) {
        fail(QStringLiteral("a URI traz uma senha; informe-a em PGPASSWORD ou em ~/.pgpass"), 2);
    }
    return t;
}

// Returns the fallback when the option was not given. toInt also fails on numbers beyond int, so
// 3000000000 is refused like a word would be. Whether a value makes sense for a plant is left to
// problem() in plantOptions.
int intOption(const QCommandLineParser& args, const QString& name, int fallback) {
    if (!args.isSet(name)) {
        return fallback;
    }
    bool ok = false;
    const int v = args.value(name).toInt(&ok);
    if (!ok) {
        fail(QStringLiteral("--%1 deve ser um número inteiro, não \"%2\"")
                 .arg(name, args.value(name)),
             2);
    }
    return v;
}

// A day as velna-r14 takes it, dd/mm/aaaa, or in ISO form, aaaa-mm-dd.
QDate parseDay(const QString& text, const char* option) {
    // The patterns fix the number of digits, so 1/2/2024 is refused. fromString then checks the
    // calendar: 30/02/2024 fits the pattern but gives an invalid date. A text that fits neither
    // form leaves the day invalid too, so one check below covers all of these.
    static const QRegularExpression brazilian(QStringLiteral(R"(^\d\d/\d\d/\d{4}$)"));
    static const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)"));
    QDate day;
    if (brazilian.match(text).hasMatch()) {
        day = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    } else if (iso.match(text).hasMatch()) {
        day = QDate::fromString(text, Qt::ISODate);
    }
    if (!day.isValid()) {
        fail(QStringLiteral("Data inválida em --%1: \"%2\" (use dd/mm/aaaa ou aaaa-mm-dd)")
                 .arg(QLatin1String(option), text),
             2);
    }
    return day;
}

// Starts from the defaults of PlantOptions and replaces only what the command line gives. isSet is
// false for an option that has merely its parser default, so the defaults written in kOptions
// never arrive here.
hostdb::PlantOptions plantOptions(const QCommandLineParser& args) {
    hostdb::PlantOptions o;
    if (args.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // toUInt fails on a negative number and on anything above 32 bits, which gives the range
        // named in the message.
        o.seed = args.value(QStringLiteral("seed")).toUInt(&ok);
        if (!ok) {
            fail(QStringLiteral("--seed deve ser um número de 0 a 4294967295"), 2);
        }
    }
    o.days = intOption(args, QStringLiteral("days"), o.days);
    o.headPerDay = intOption(args, QStringLiteral("head-per-day"), o.headPerDay);
    if (args.isSet(QStringLiteral("first-day"))) {
        o.firstDay = parseDay(args.value(QStringLiteral("first-day")), "first-day");
    }
    if (args.isSet(QStringLiteral("gerar-estoque-abate"))) {
        // Upper case first, so p and n are accepted as well. P turns stockFromSlaughter on and N
        // turns it off.
        const QString v = args.value(QStringLiteral("gerar-estoque-abate")).toUpper();
        if (v != QLatin1String("P") && v != QLatin1String("N")) {
            fail(QStringLiteral("--gerar-estoque-abate aceita P ou N"), 2);
        }
        o.stockFromSlaughter = v == QLatin1String("P");
    }
    if (args.isSet(QStringLiteral("demo-user"))) {
        o.demoUser = args.value(QStringLiteral("demo-user"));
    }
    // Checked after all the options are in place, so the values can be judged together.
    if (const QString problem = o.problem(); !problem.isEmpty()) {
        fail(problem, 2);
    }
    return o;
}

// One decimal, written with a comma: 1234 ms gives "1,2 s". The C locale keeps the result the same
// on every machine.
QString seconds(qint64 ms) {
    return QLocale::c().toString(static_cast<double>(ms) / 1000.0, 'f', 1).replace(u'.', u',') +
           QStringLiteral(" s");
}

// A count as the plant reads it, with "." between thousands, whatever the shell's locale.
QString count(qint64 n) {
    QString digits = QString::number(n);
    // Works from the right so that the positions still to come do not shift: 1234567 becomes
    // 1234.567 at i = 4 and 1.234.567 at i = 1. The digit test stops before a minus sign, so -123
    // does not become -.123.
    for (qsizetype i = digits.size() - 3; i > 0 && digits[i - 1].isDigit(); i -= 3) {
        digits.insert(i, u'.');
    }
    return digits;
}

using tools::OptionSpec;

// The one table behind both the parser and the help text. The defaults here serve the help; the
// values in effect come from PlantOptions, so a change to one has to be made in the other.
const OptionSpec kOptions[] = {
    {"sqlite", "ARQUIVO", nullptr, "criar o novo arquivo SQLite ARQUIVO", nullptr},
    {"postgres", "URI", nullptr,
     "preencher o banco PostgreSQL vazio URI (postgresql://máquina:porta/banco)", nullptr},
    {"seed", "N", "1", "semente da planta", nullptr},
    {"days", "N", "5", "dias de abate", nullptr},
    {"head-per-day", "N", "200", "cabeças abatidas por dia", nullptr},
    {"first-day", "dd/mm/aaaa", "26/02/2024", "primeiro dia de abate; aaaa-mm-dd também serve",
     nullptr},
    {"gerar-estoque-abate", "P|N", "P", "a chave GERAR_ESTOQUE_ABATE da planta", nullptr},
    {"demo-user", "NOME", "VELNA_DEMO", "usuário que vê só a primeira empresa", nullptr},
    {"help", nullptr, nullptr, "mostrar esta ajuda", nullptr},
    {"version", nullptr, nullptr, "mostrar a versão", nullptr},
};

QString helpText() {
    QString text = QStringLiteral(
        "Uso: velna-hostdb (--sqlite ARQUIVO | --postgres URI) [opções]\n"
        "Cria o banco de dados do sistema de uma planta com uma planta de demonstração.\n\n"
        "Opções:\n");
    // The widest head, "  --gerar-estoque-abate P|N", takes 27 characters, so at column 30 every
    // option shares its line with its description.
    text += tools::optionsHelp(kOptions, 30);
    text += QStringLiteral(
        "\nSenhas nunca vêm da linha de comando: a do PostgreSQL vem do ambiente da libpq\n"
        "(PGUSER, PGPASSWORD, ~/.pgpass), a do papel VELNA_USER de VELNA_ROLE_PASSWORD.\n"
        "\nCódigos de saída:\n"
        "  0  banco de dados criado\n"
        "  1  falha (arquivo já existente, banco de dados, disco)\n"
        "  2  uso incorreto: opção desconhecida, valor ausente ou inválido\n");
    return text;
}

// Checks the target, the plant options and the role password before it opens a connection, so a
// usage error leaves nothing behind.
int run(const QCommandLineParser& args) {
    const Target target = targetFrom(args);
    const hostdb::PlantOptions options = plantOptions(args);
    const QString rolePassword = qEnvironmentVariable("VELNA_ROLE_PASSWORD");
    if (rolePassword.isEmpty()) {
        fail(QStringLiteral(
                 "defina VELNA_ROLE_PASSWORD com a senha que o papel VELNA_USER deve ter"),
             2);
    }

    hostdb::registerSqliteRoutines();
    data::Connection c;
    c.setServerName(target.serverName);
    // Only SQLite is asked to create its database; a PostgreSQL one must already exist. There the
    // user name is taken out of the URI and set on the connection.
    if (target.sqlite) {
        c.params().setValue(QStringLiteral("CreateDatabase"), QStringLiteral("True"));
    } else {
        c.setUserName(QUrl(target.serverName).userName());
    }

    QElapsedTimer clock;
    clock.start();
    // Tells the handler below how far the work got, and so which of the two messages to give.
    bool created = false;
    try {
        c.open();
        // This fail throws a Failure, which the DataError handler does not catch, so it goes
        // straight to main with its own message and the existing database is left as it is.
        if (!target.sqlite && hostdb::hostDatabaseExists(c)) {
            fail(QStringLiteral("o banco de dados já tem o esquema VELNA; indique um banco vazio"));
        }
        hostdb::createHostDatabase(c, rolePassword);
        created = true;
        const qint64 schemaMs = clock.elapsed();
        const hostdb::PlantSummary summary = hostdb::generateDemoPlant(c, options);
        // Both readings come from the same clock, which is not restarted: with 800 ms after the
        // schema and 5000 ms in total, the plant took 4200 ms.
        const qint64 totalMs = clock.elapsed();
        const qint64 bytes = hostdb::databaseSize(c);

        out() << "velna-hostdb: " << (target.sqlite ? target.file : QStringLiteral("PostgreSQL"))
              << " tem uma planta de demonstração (semente " << options.seed << ", " << options.days
              << " dias de " << options.headPerDay << " cabeças a partir de "
              << options.firstDay.toString(QStringLiteral("dd/MM/yyyy")) << ")\n";
        for (const auto& [table, rows] : summary.rows) {
            out() << "  " << table.leftJustified(36, u' ') << count(rows).rightJustified(10)
                  << '\n';
        }
        out() << "  " << QStringLiteral("quartos expedidos").leftJustified(36, u' ')
              << count(summary.shippedQuarters).rightJustified(10) << '\n';
        out() << "  esquema " << seconds(schemaMs) << ", planta " << seconds(totalMs - schemaMs)
              << ", total " << seconds(totalMs) << "; tamanho do banco "
              << QLocale::c()
                     .toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1)
                     .replace(u'.', u',')
              << " MiB" << Qt::endl;
    } catch (const data::DataError& e) {
        // The connection is closed first so that the file is no longer in use when it is removed.
        c.close();
        // A half-made file is of no use (it did not exist before); a
        // PostgreSQL database is the caller's.
        if (target.sqlite) {
            QFile::remove(target.file);
        }
        // simplified() turns line breaks and runs of spaces into single spaces. The Failure thrown
        // from this handler leaves run and gives status 1.
        fail(created
                 ? QStringLiteral("a planta não pôde ser gravada: %1").arg(e.message().simplified())
                 : QStringLiteral("o banco de dados não pôde ser criado: %1")
                       .arg(e.message().simplified()));
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velna-hostdb"));
    QCommandLineParser args;
    // The parser must know the options before parse, which would otherwise report them as unknown.
    tools::addOptions(args, kOptions);
    QTextStream err(stderr);
    // parse, unlike process, neither prints nor ends the program. That leaves the wording of
    // errors, the help and the status 2 to this function.
    if (!args.parse(QCoreApplication::arguments())) {
        err << "velna-hostdb: " << tools::usageError(args.errorText())
            << " (veja velna-hostdb --help)" << Qt::endl;
        return 2;
    }
    // Help and version are plain options in the table, so they are answered here, before the
    // checks that would ask for a target or a password.
    if (args.isSet(QStringLiteral("help"))) {
        out() << helpText() << Qt::flush;
        return 0;
    }
    if (args.isSet(QStringLiteral("version"))) {
        out() << "velna-hostdb " << VELNA_HOSTDB_VERSION << Qt::endl;
        return 0;
    }
    if (!args.positionalArguments().isEmpty()) {
        err << "velna-hostdb: argumento inesperado: \""
            << tools::oneLine(args.positionalArguments().first()) << "\" (veja velna-hostdb --help)"
            << Qt::endl;
        return 2;
    }
    try {
        // Failure needs its own handler, as it has no base class. run turns a DataError from its
        // database work into a Failure, so the second handler is for one thrown outside that
        // block; the last covers other standard exceptions.
        return run(args);
    } catch (const Failure& f) {
        err << "velna-hostdb: " << tools::oneLine(f.message) << Qt::endl;
        return f.status;
    } catch (const data::DataError& e) {
        err << "velna-hostdb: " << e.message().simplified() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        err << "velna-hostdb: " << e.what() << Qt::endl;
        return 1;
    }
}
