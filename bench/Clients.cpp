/*
 * Turns a prepared query into a script file and the command line of sqlite3 or psql that runs it.
 * For SQLite the script attaches the database under each schema name, sets the parameters as shell
 * commands, then holds the statement after sqliteClientText has written the host routines out as
 * SQL. For PostgreSQL the statement goes in as it is and the parameters travel as psql variables.
 * Both ways share literal(), which renders a bound value as SQL text. Nothing is run here: the
 * caller starts the program with the returned arguments and environment.
 */
#include "Clients.h"

#include "hostdb/routines/HostDatabase.h"
#include "platform/data/Params.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace velna::bench {

using data::Backend;

namespace {

// Replaces every call of `name(...)` in `text` by what `make` builds from its
// arguments (the text between the top-level commas).
QString replaceCalls(QString text, const QString& name,
                     const std::function<QString(const QStringList&)>& make) {
    // Commas and parentheses are judged by depth, so a nested call stays one argument: for the
    // name f, the text f(a, g(b, c)) gives the arguments a and g(b, c), and i stops at the outer
    // closing parenthesis.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(name + u'(', from, Qt::CaseInsensitive);
        if (at < 0) {
            return text;
        }
        qsizetype i = at + name.size() + 1;
        int depth = 0;
        QStringList args;
        qsizetype start = i;
        for (; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u'(') {
                ++depth;
            } else if (ch == u')') {
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (ch == u',' && depth == 0) {
                args.append(text.mid(start, i - start).trimmed());
                start = i + 1;
            }
        }
        const QString last = text.mid(start, i - start).trimmed();
        // A call without arguments, such as velna_session_user(), leaves an empty last piece and
        // so an empty list.
        if (!last.isEmpty()) {
            args.append(last);
        }
        const QString replacement = make(args);
        text.replace(at, i + 1 - at, replacement);
        // The search goes on after the inserted text, so a replacement that holds the same name is
        // not expanded again.
        from = at + replacement.size();
    }
}

// Each pass works on the result of the one before, so a to_number or velna_session_user call
// inside an argument of the first two routines is rewritten too. An argument the call lacks
// becomes empty text, as value() answers a default string past the end of the list.
QString sqliteClientText(const QString& text, const QString& user) {
    QString out =
        replaceCalls(text, QStringLiteral("velna_ven_notas_pedido"), [](const QStringList& a) {
            return QStringLiteral(
                       "(SELECT group_concat(N, '/') FROM (SELECT DISTINCT NF.NUMERO_NOTA AS N "
                       "FROM VELNA_FIS.NOTA_FISCAL NF WHERE NF.SEQUENCIAL_PEDIDO = (%1) "
                       "AND NF.TIPO_NOTA = 'S' AND NF.SITUACAO <> 'C' ORDER BY 1))")
                .arg(a.value(0));
        });
    const QString destino = hostdb::hostSql(Backend::Sqlite, QStringLiteral("concatena_destino"));
    out = replaceCalls(
        out, QStringLiteral("velna_pec_pkg_destino_abate_concatena_destino"),
        [&](const QStringList& a) {
            QString body = destino;
            // Comments go before the arguments come in: one at the end of the body would swallow
            // the closing parentheses added below.
            body.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
            // The parentheses keep an argument such as A + 1 whole inside the expression around
            // the placeholder.
            body.replace(QStringLiteral(":REGISTRO"), u'(' + a.value(0) + u')');
            body.replace(QStringLiteral(":BANDA"), u'(' + a.value(1) + u')');
            body.replace(QStringLiteral(":LOTE"), u'(' + a.value(2) + u')');
            return QStringLiteral("(SELECT group_concat(SIGLA, '/') FROM (%1))").arg(body);
        });
    out = replaceCalls(out, QStringLiteral("velna_session_user"),
                       [&](const QStringList&) { return u'\'' + user + u'\''; });
    out = replaceCalls(out, QStringLiteral("to_number"), [](const QStringList& a) {
        return QStringLiteral("CAST(%1 AS NUMERIC)").arg(a.value(0));
    });
    return out;
}

// Quotes a text for SQL, doubling the quotes inside it: x'y becomes 'x''y'.
QString sqlText(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A prepared parameter as a literal of its type, for the clients.
QString literal(const data::Param& p, bool pg) {
    if (p.isNull()) {
        return QStringLiteral("NULL");
    }
    switch (p.effectiveType()) {
        case data::ParamType::Float:
            // A whole double prints without a decimal point, 5.0 as 5, which PostgreSQL would type
            // as an integer; the cast keeps it numeric.
            return pg ? QStringLiteral("CAST(%1 AS numeric)").arg(p.value().toDouble())
                      : QString::number(p.value().toDouble());
        case data::ParamType::Integer:
            return QString::number(p.value().toLongLong());
        case data::ParamType::Date:
            // The zeros are copied as they stand, so 5 March 2024 becomes '2024-03-05 00:00:00',
            // the same shape as a DateTime.
            return sqlText(p.value().toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00")));
        case data::ParamType::DateTime:
            return sqlText(p.value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        default:
            return sqlText(p.value().toString());
    }
}

}  // namespace

ClientRun clientRun(Backend backend, const data::Query& query, const ClientTarget& target,
                    const QString& scriptPath) {
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(scriptPath));
    }
    ClientRun run;
    if (backend == Backend::Sqlite) {
        QString text;
        // The same file is attached once per schema, so a qualified name such as
        // VELNA_FIS.NOTA_FISCAL resolves although one SQLite file holds the tables.
        for (const char* schema : {"VELNA", "VELNA_FIS", "VELNA_FIN", "VELNA_MAT", "VELNA_PCP",
                                   "VELNA_PEC", "VELNA_VEN"}) {
            text += QStringLiteral("ATTACH DATABASE %1 AS %2;\n")
                        .arg(sqlText(target.sqliteFile), QLatin1String(schema));
        }
        for (const data::Param& param : query.params()) {
            // The double quotes hand the shell one argument even when the literal has spaces; the
            // shell then evaluates it as SQL, which is why texts bring their own single quotes.
            text += QStringLiteral(".parameter set :%1 \"%2\"\n")
                        .arg(param.name(), literal(param, false));
        }
        text += sqliteClientText(query.sqlText(), target.user) + QStringLiteral(";\n");
        file.write(text.toUtf8());
        run.program = QStringLiteral("sqlite3");
        run.args = {QStringLiteral("-batch"), QStringLiteral("-bail"), target.sqliteFile,
                    QStringLiteral(".read ") + scriptPath};
    } else {
        file.write((query.sqlText() + QStringLiteral(";\n")).toUtf8());
        run.program = QStringLiteral("psql");
        run.args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                    QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-d"), target.pgUri};
        for (const data::Param& param : query.params()) {
            // psql pastes the value in place of :NAME unchanged, so the literal must already have
            // its quotes or cast.
            run.args << QStringLiteral("-v") << param.name() + u'=' + literal(param, true);
        }
        run.args << QStringLiteral("-f") << scriptPath;
        run.env.insert(QStringLiteral("PGUSER"), target.pgUser);
        run.env.insert(QStringLiteral("PGPASSWORD"), target.pgPassword);
    }
    return run;
}

}  // namespace velna::bench
