// velna-r14: the shipping map "R14 - Mapeamento Expedição Quartos" from the
// command line, to a PDF file or the default printer, and optionally the
// map's data as CSV. The connection comes as the host's parameter text (a file
// or the environment variable VELNA_CONNECTION), or --database for a SQLite
// host database; a password is never taken from the command line.

#include "host/ConnectionText.h"
#include "host/U_FuncoesBanco.h"
#include "host/U_Global_Library.h"
#include "hostdb/HostDatabase.h"
#include "platform/data/CsvExport.h"
#include "platform/data/Errors.h"
#include "platform/data/OutputFile.h"
#include "platform/report/Errors.h"
#include "platform/report/FormatSettings.h"
#include "reports/shipping_map/FilterLookups.h"
#include "reports/shipping_map/ShippingMapRun.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>

#include <sys/stat.h>

using namespace velna;
using namespace velna::shipping_map;

namespace {

// A failure with the one line the user sees.
struct Failure {
    QString message;
    int status = 1;
};

[[noreturn]] void fail(const QString& message, int status = 1) {
    throw Failure{message, status};
}

QDate parseDate(const QString& text, const char* option) {
    const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) {
        fail(QStringLiteral("Data inválida em --%1: \"%2\" (use dd/mm/aaaa)")
                 .arg(QLatin1String(option), text),
             2);
    }
    return d;
}

QDateTime parseDateTime(const QString& text, const char* option) {
    for (const char* pattern : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(pattern));
        if (dt.isValid()) {
            return dt;
        }
    }
    fail(QStringLiteral("Data/hora inválida em --%1: \"%2\" (use dd/mm/aaaa hh:mm:ss)")
             .arg(QLatin1String(option), text),
         2);
}

double parseNumber(const QString& text, const char* option) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || v < 0) {
        fail(QStringLiteral("Número inválido em --%1: \"%2\"").arg(QLatin1String(option), text), 2);
    }
    return v;
}

// The host's parameter text: from --connection-file, VELNA_CONNECTION, or
// built for --database.
QString connectionText(const QCommandLineParser& args) {
    if (args.isSet(QStringLiteral("database"))) {
        const QString user = args.isSet(QStringLiteral("user")) ? args.value(QStringLiteral("user"))
                                                                : qEnvironmentVariable("USER");
        return QStringLiteral("SERVER NAME=sqlite:%1\nUSER NAME=%2\nDEFAULT COMPANY=%3\n")
            .arg(args.value(QStringLiteral("database")), user.toUpper(),
                 args.value(QStringLiteral("company")));
    }
    if (args.isSet(QStringLiteral("connection-file"))) {
        QFile file(args.value(QStringLiteral("connection-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Não foi possível ler %1: %2")
                     .arg(file.fileName(), file.errorString()));
        }
        return QString::fromLocal8Bit(file.readAll());
    }
    const QString fromEnvironment = qEnvironmentVariable("VELNA_CONNECTION");
    if (fromEnvironment.isEmpty()) {
        fail(QStringLiteral("Sem conexão: use --database ARQUIVO, --connection-file ARQUIVO ou a "
                            "variável VELNA_CONNECTION"),
             2);
    }
    return fromEnvironment;
}

// The line and its company: the chosen one, or the first of the list as the window does.
void chooseLine(TGlobal_Library& library, const QCommandLineParser& args, TShippingMapRequest& r) {
    data::DataSet lines = openLinhaProducao(library);
    if (!args.isSet(QStringLiteral("line"))) {
        if (lines.isEmpty()) {
            fail(QStringLiteral("Nenhuma linha de produção disponível para este usuário"));
        }
        r.linha = linhaProducaoOf(lines);
        return;
    }
    const double wanted = parseNumber(args.value(QStringLiteral("line")), "line");
    for (lines.first(); !lines.eof(); lines.next()) {
        if (lines.fieldByName(u"ID_LINHA_PRODUCAO").asFloat() == wanted) {
            r.linha = linhaProducaoOf(lines);
            return;
        }
    }
    fail(QStringLiteral("Linha de produção %1 não encontrada (ou sem permissão)")
             .arg(args.value(QStringLiteral("line"))));
}

TShippingMapRequest request(TGlobal_Library& library, const QCommandLineParser& args) {
    TShippingMapRequest r;
    chooseLine(library, args, r);

    // The header prints the numbers as typed.
    r.edtFamilia.text = args.value(QStringLiteral("family"));
    r.edtFamilia.value = parseNumber(r.edtFamilia.text, "family");
    const auto family = familyLabel(library, r.edtFamilia.value);
    if (!family) {
        fail(kMsgFamiliaNaoEncontrada);
    }
    r.lblFamilia = *family;

    r.filters.filtrarDataAbate = !args.isSet(QStringLiteral("no-slaughter-filter"));
    const QDate today = QDate::currentDate();
    r.filters.dataAbateInicial =
        args.isSet(QStringLiteral("slaughter-from"))
            ? parseDate(args.value(QStringLiteral("slaughter-from")), "slaughter-from")
            : today;
    r.filters.dataAbateFinal =
        args.isSet(QStringLiteral("slaughter-to"))
            ? parseDate(args.value(QStringLiteral("slaughter-to")), "slaughter-to")
            : today;

    r.filters.filtrarDataCarregamento = !args.isSet(QStringLiteral("no-loading-filter"));
    r.filters.dataCarregamentoInicial =
        args.isSet(QStringLiteral("loading-from"))
            ? parseDateTime(args.value(QStringLiteral("loading-from")), "loading-from")
            : host::GetDataServidor(library);
    r.filters.dataCarregamentoFinal =
        args.isSet(QStringLiteral("loading-to"))
            ? parseDateTime(args.value(QStringLiteral("loading-to")), "loading-to")
            : host::GetDataServidor(library);

    r.filters.idDestinoAbate =
        parseNumber(args.value(QStringLiteral("destination")), "destination");
    const auto destination = destinationLabel(library, r.filters.idDestinoAbate);
    if (!destination) {
        fail(kMsgHabilitacaoNaoEncontrada);
    }
    r.lblHabilitacao = *destination;

    r.edRomaneio.text = args.value(QStringLiteral("loading-list"));
    r.edRomaneio.value =
        r.edRomaneio.text.isEmpty() ? 0 : parseNumber(r.edRomaneio.text, "loading-list");
    r.lblRomaneio_ini = loadingListLabel(library, r.edRomaneio.text);

    r.edtPedido.text = args.value(QStringLiteral("order"));
    r.edtPedido.value = parseNumber(r.edtPedido.text, "order");
    const auto order = orderLabel(library, r.edtPedido.value);
    if (!order) {
        fail(kMsgPedidoNaoEncontrado);
    }
    r.lblDescricaoPedido = *order;

    r.filters.codigoSif = args.value(QStringLiteral("sif"));
    const QString sort = args.value(QStringLiteral("sort"));
    if (sort == QLatin1String("slaughter")) {
        r.filters.ordem = 0;
    } else if (sort == QLatin1String("shipping")) {
        r.filters.ordem = 1;
    } else {
        fail(QStringLiteral("--sort aceita slaughter ou shipping, não \"%1\"").arg(sort), 2);
    }
    r.display.ckbExibirCamara = !args.isSet(QStringLiteral("hide-chamber"));
    r.display.ckbComformePara = !args.isSet(QStringLiteral("hide-conformity"));
    r.display.ckbHorarioExpedicao = !args.isSet(QStringLiteral("hide-time"));
    r.display.ckbPesoExpedicao = !args.isSet(QStringLiteral("hide-weight"));
    r.display.CkB_ExibirLegenda = !args.isSet(QStringLiteral("hide-legend"));
    return r;
}

// What identifies a file whatever the path it is reached by (links, "..").
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return std::nullopt;
    }
    return std::pair{st.st_dev, st.st_ino};
}

// The path a file not yet there would get: its folder resolved.
QString plannedPath(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

bool sameFile(const QString& a, const QString& b) {
    const auto idA = fileIdentity(a);
    const auto idB = fileIdentity(b);
    if (idA && idB) {
        return *idA == *idB;
    }
    return !idA && !idB && plannedPath(a) == plannedPath(b);
}

// An output written over one of the run's inputs would destroy it (the plant's
// database replaced by a PDF): every output must be a file of its own.
void refuseOutputsOverInputs(const QList<QPair<QString, QString>>& outputs,
                             const QStringList& inputs) {
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const auto& [option, path] = outputs[i];
        for (const QString& input : inputs) {
            if (sameFile(path, input)) {
                fail(QStringLiteral("--%1 \"%2\" é um arquivo de entrada desta execução (%3)")
                         .arg(option, path, input),
                     2);
            }
        }
        for (qsizetype j = 0; j < i; ++j) {
            if (sameFile(path, outputs[j].second)) {
                fail(QStringLiteral("--%1 e --%2 indicam o mesmo arquivo \"%3\"")
                         .arg(outputs[j].first, option, path),
                     2);
            }
        }
    }
}

// Every file the run reads: the SQLite database (with the files SQLite keeps
// beside it), the connection file and the settings file.
QStringList inputFiles(const QCommandLineParser& args, const QString& connection) {
    QStringList inputs;
    const QString server = host::ConnectionText(connection).value(QStringLiteral("SERVER NAME"));
    try {
        const data::ServerTarget target = data::parseServerName(server);
        if (target.backend == data::Backend::Sqlite) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
                inputs << target.database + QLatin1String(suffix);
            }
        }
    } catch (const data::DataError&) {
        // A name no driver serves fails when the connection opens.
    }
    if (args.isSet(QStringLiteral("connection-file"))) {
        inputs << args.value(QStringLiteral("connection-file"));
    }
    inputs << host::RolePasswordSettingsFile();
    return inputs;
}

int run(const QCommandLineParser& args) {
    const QString connection = connectionText(args);
    const bool toPrinter = args.isSet(QStringLiteral("printer"));
    const QString output = args.value(QStringLiteral("output"));
    const QString csvPath = args.value(QStringLiteral("csv"));
    QList<QPair<QString, QString>> outputs;
    if (!toPrinter) {
        outputs.append({QStringLiteral("output"), output});
    }
    if (!csvPath.isEmpty()) {
        outputs.append({QStringLiteral("csv"), csvPath});
    }
    refuseOutputsOverInputs(outputs, inputFiles(args, connection));

    hostdb::registerSqliteRoutines();
    const QLocale locale = QLocale::system();
    TGlobal_Library library(locale.decimalPoint().at(0));
    host::DBSyncXE(library, connection);

    TShippingMapRun map(library, report::FormatSettings::fromLocale(locale));
    map.prepare(request(library, args));

    if (toPrinter) {
        // The data file is kept only when the map did reach the printer.
        std::optional<data::OutputFile> csv;
        if (!csvPath.isEmpty()) {
            csv.emplace(csvPath);
            data::writeCsv(map.cds_Relatorio(), csv->device());
        }
        map.print();
        if (csv) {
            csv->commit();
        }
        std::printf("Mapa enviado à impressora padrão (%d quartos)\n",
                    map.cds_Relatorio().recordCount());
    } else {
        map.writePdf(output, csvPath);
        std::printf("Mapa gravado em %s (%d quartos)\n", qPrintable(output),
                    map.cds_Relatorio().recordCount());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The user gets one line per failure; the toolkit's chatter (a missing
    // runtime folder, font notes) is not theirs to read.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "velna-r14: %s\n", qPrintable(message));
        }
    });
    // Text layout needs a GUI application, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A file-size limit is then a write error with its reason, not a core dump.
    std::signal(SIGXFSZ, SIG_IGN);
    data::removeOutputFilesOnSignals();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velna-r14"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("R14 - Mapeamento Expedição Quartos"));
    args.addHelpOption();
    args.addOptions({
        {QStringLiteral("database"), QStringLiteral("SQLite host database."),
         QStringLiteral("file")},
        {QStringLiteral("user"), QStringLiteral("Login for --database (default: $USER)."),
         QStringLiteral("name")},
        {QStringLiteral("company"), QStringLiteral("DEFAULT COMPANY for --database."),
         QStringLiteral("code"), QStringLiteral("0")},
        {QStringLiteral("connection-file"),
         QStringLiteral("Host connection parameters (NAME=VALUE lines); else VELNA_CONNECTION."),
         QStringLiteral("file")},
        {QStringLiteral("line"), QStringLiteral("Production line (default: first of the list)."),
         QStringLiteral("id")},
        {QStringLiteral("family"), QStringLiteral("Family code, 0 = all."), QStringLiteral("code"),
         QStringLiteral("0")},
        {QStringLiteral("slaughter-from"), QStringLiteral("First slaughter date (default today)."),
         QStringLiteral("dd/mm/yyyy")},
        {QStringLiteral("slaughter-to"), QStringLiteral("Last slaughter date (default today)."),
         QStringLiteral("dd/mm/yyyy")},
        {QStringLiteral("no-slaughter-filter"),
         QStringLiteral("Do not filter on slaughter dates.")},
        {QStringLiteral("loading-from"),
         QStringLiteral("First loading time (default: server's now)."),
         QStringLiteral("dd/mm/yyyy hh:mm:ss")},
        {QStringLiteral("loading-to"), QStringLiteral("Last loading time (default: server's now)."),
         QStringLiteral("dd/mm/yyyy hh:mm:ss")},
        {QStringLiteral("no-loading-filter"), QStringLiteral("Do not filter on loading times.")},
        {QStringLiteral("destination"), QStringLiteral("Slaughter destination, 0 = all."),
         QStringLiteral("id"), QStringLiteral("0")},
        {QStringLiteral("loading-list"), QStringLiteral("Loading list."), QStringLiteral("number")},
        {QStringLiteral("order"), QStringLiteral("Sales order, 0 = all."), QStringLiteral("number"),
         QStringLiteral("0")},
        {QStringLiteral("sif"), QStringLiteral("SIF of origin, 0 = all."), QStringLiteral("text"),
         QStringLiteral("0")},
        {QStringLiteral("sort"), QStringLiteral("Quarters within a lot: slaughter or shipping."),
         QStringLiteral("by"), QStringLiteral("slaughter")},
        {QStringLiteral("hide-chamber"), QStringLiteral("Hide the chamber column.")},
        {QStringLiteral("hide-conformity"), QStringLiteral("Hide the \"Conforme Para\" column.")},
        {QStringLiteral("hide-time"), QStringLiteral("Hide the shipping-time column.")},
        {QStringLiteral("hide-weight"),
         QStringLiteral("Hide the weight column and weight totals.")},
        {QStringLiteral("hide-legend"), QStringLiteral("Hide the legend box.")},
        {QStringLiteral("output"), QStringLiteral("PDF file to write."), QStringLiteral("file"),
         QStringLiteral("mapeamento-expedicao-quartos.pdf")},
        {QStringLiteral("printer"),
         QStringLiteral("Print on the default printer instead of a PDF.")},
        {QStringLiteral("csv"), QStringLiteral("Also write the map's data as CSV."),
         QStringLiteral("file")},
    });
    args.process(app);
    if (!args.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "velna-r14: argumento inesperado: %s\n",
                     qPrintable(args.positionalArguments().first()));
        return 2;
    }
    try {
        return run(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(f.message));
        return f.status;
    } catch (const RunStopped& stopped) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(stopped.message()));
        return 3;
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velna-r14: %s\n", e.what());
        return 1;
    }
}
