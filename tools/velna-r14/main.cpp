// velna-r14: the shipping map "R14 - Mapeamento Expedição Quartos" from the
// command line, to a PDF file or the default printer, and optionally the
// map's data as CSV. The connection comes as the host's parameter text (a file
// or the environment variable VELNA_CONNECTION), or --database for a SQLite
// host database; a password is never taken from the command line.

#include "Arguments.h"
#include "common/CommandLine.h"
#include "hostdb/routines/HostDatabase.h"
#include "platform/data/CsvExport.h"
#include "platform/data/Errors.h"
#include "platform/data/Heap.h"
#include "platform/data/OutputFile.h"
#include "platform/report/Errors.h"
#include "platform/report/Format.h"
#include "platform/report/FormatSettings.h"
#include "platform/report/Spooler.h"
#include "reports/shipping_map/BackgroundRun.h"
#include "reports/shipping_map/FilterLookups.h"
#include "reports/shipping_map/ShippingMapRun.h"
#include "session/ConnectionText.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velna;
using namespace velna::shipping_map;
using namespace velna::r14;

namespace {

// The host's connection values: from --connection-file, VELNA_CONNECTION, or
// --database with --user and --company. The values of options are taken as
// they are, never joined into a text, and a line break in one is refused.
host::HostConnection connectionValues(const QCommandLineParser& args) {
    if (args.isSet(QStringLiteral("database"))) {
        for (const char* option : {"database", "user", "company"}) {
            const QString value = args.value(QLatin1String(option));
            if (value.contains(u'\n') || value.contains(u'\r')) {
                fail(QStringLiteral("--%1 não pode conter quebra de linha")
                         .arg(QLatin1String(option)),
                     2);
            }
        }
        const QString user = args.isSet(QStringLiteral("user")) ? args.value(QStringLiteral("user"))
                                                                : qEnvironmentVariable("USER");
        return {QStringLiteral("sqlite:") + args.value(QStringLiteral("database")), user.toUpper(),
                QString(), parseCode(args.value(QStringLiteral("company")), "company")};
    }
    if (args.isSet(QStringLiteral("connection-file"))) {
        QFile file(args.value(QStringLiteral("connection-file")));
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Não foi possível ler o arquivo de conexão \"%1\": %2")
                     .arg(file.fileName(), file.errorString()),
                 2);
        }
        return host::ConnectionText(QString::fromLocal8Bit(file.readAll())).connection();
    }
    const QString fromEnvironment = qEnvironmentVariable("VELNA_CONNECTION");
    if (fromEnvironment.isEmpty()) {
        fail(QStringLiteral("Sem conexão: use --database ARQUIVO, --connection-file ARQUIVO ou a "
                            "variável VELNA_CONNECTION"),
             2);
    }
    return host::ConnectionText(fromEnvironment).connection();
}

// The line and its company: the chosen one, or the first of the list as the window does.
void chooseLine(TGlobal_Library& library, const QCommandLineParser& args, TShippingMapRequest& r) {
    data::DataSet lines = openLinhaProducao(library);
    if (!args.isSet(QStringLiteral("line"))) {
        if (lines.isEmpty()) {
            fail(QStringLiteral("Nenhuma linha de produção disponível para o usuário %1: nenhuma "
                                "empresa com linha ativa lhe foi dada em VELNA.USUARIO_EMPRESA")
                     .arg(library.DBXConnection.userName()));
        }
        r.linha = linhaProducaoOf(lines);
        return;
    }
    const double wanted = parseCode(args.value(QStringLiteral("line")), "line").toDouble();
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
            ? parseDateTime(args.value(QStringLiteral("loading-from")), "loading-from",
                            DayEdge::Start)
            : host::GetDataServidor(library);
    r.filters.dataCarregamentoFinal =
        args.isSet(QStringLiteral("loading-to"))
            ? parseDateTime(args.value(QStringLiteral("loading-to")), "loading-to", DayEdge::End)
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
    try {
        checkSifText(library, r.filters.codigoSif);
    } catch (const data::DatabaseError& e) {
        // The database's own words stay, after the user's.
        fail(QStringLiteral("SIF de origem inválido em --sif: \"%1\" não é um número (%2)")
                 .arg(r.filters.codigoSif, e.message()),
             2);
    }
    r.filters.ordem = parseSort(args);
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
QStringList inputFiles(const QCommandLineParser& args, const host::HostConnection& connection) {
    QStringList inputs;
    try {
        const data::ServerTarget target = data::parseServerName(connection.serverName);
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

QString helpText() {
    QString text = QStringLiteral(
        "Uso: velna-r14 [opções]\n"
        "R14 - Mapeamento Expedição Quartos: o mapa de expedição em PDF ou na impressora\n"
        "padrão, e os seus dados em CSV.\n");
    text += tools::optionsHelp(options(), 34);
    text += QStringLiteral(
        "\nVariáveis de ambiente:\n"
        "  VELNA_CONNECTION                os parâmetros de conexão (linhas NOME=VALOR),\n"
        "                                  quando não há --database nem --connection-file\n"
        "  VELNA_ROLE_PASSWORD             a senha do papel VELNA_USER (RolePassword)\n"
        "  VELNA_SETTINGS_FILE             o arquivo de configuração com a chave RolePassword,\n"
        "                                  lido quando VELNA_ROLE_PASSWORD falta, e a chave\n"
        "                                  Locale (padrão: ~/.config/velna/velna-r14.ini se\n"
        "                                  existir, senão " VELNA_SYSTEM_SETTINGS_FILE
        ")\n"
        "  VELNA_LOCALE                    o formato dos números, antes da chave Locale\n"
        "  VELNA_STATEMENT_TIMEOUT         segundos de --timeout quando a opção falta (senão a\n"
        "                                  chave StatementTimeout do mesmo arquivo)\n"
        "\nCódigos de saída:\n"
        "  0  mapa gravado ou impresso\n"
        "  1  falha (banco de dados, arquivo, impressora)\n"
        "  2  uso incorreto: opção desconhecida, valor ausente ou inválido, arquivo de\n"
        "     conexão ilegível, saída que é uma entrada, uma pasta, um dispositivo,\n"
        "     um FIFO ou um socket\n"
        "  3  nenhum dado encontrado com estes filtros\n");
    return text;
}

// The progress line: phase, rows read, pages produced; counts grouped as the
// map's figures are, whatever the shell's language.
QString progressLine(qint64 rows, int pages, const report::FormatSettings& format) {
    const auto count = [&format](qint64 n) {
        return report::formatNumber(static_cast<double>(n), u"#,##0", format);
    };
    if (pages > 0) {
        return QStringLiteral("velna-r14: produzindo as páginas: %1 linhas, %2 páginas")
            .arg(count(rows), count(pages));
    }
    if (rows > 0) {
        return QStringLiteral("velna-r14: lendo os dados: %1 linhas").arg(count(rows));
    }
    return QStringLiteral("velna-r14: consultando o banco…");
}

// Runs `work` on its own thread holding the connection. Meanwhile this thread
// redraws the progress line on stderr (when `showProgress`) and takes the
// termination signals itself: Ctrl+C (or SIGTERM, SIGHUP) first cancels the
// statement in the database and lets the work end (an output not yet
// committed is removed, one being committed is finished whole), then the
// signal ends the program as it always did. Both threads keep the signals
// blocked meanwhile, so none lands in the middle of the work.
void runInBackground(data::Connection& connection, bool showProgress,
                     const report::FormatSettings& format, const std::function<int()>& pages,
                     shipping_map::BackgroundRun::Work work) {
    sigset_t termination;
    sigemptyset(&termination);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&termination, signal);
    }
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &termination, &before);
    struct Unblock {
        const sigset_t& before;
        ~Unblock() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    } unblock{before};

    shipping_map::BackgroundRun background(connection, std::move(work));
    QString shown;
    int received = 0;
    while (!background.finished()) {
        if (showProgress) {
            const QString line = progressLine(background.rowsFetched(), pages(), format);
            if (line != shown) {
                std::fprintf(stderr, "\r%s\033[K", qPrintable(line));
                std::fflush(stderr);
                shown = line;
            }
        }
        const timespec slice{0, 50 * 1000 * 1000};
        const int signal = ::sigtimedwait(&termination, nullptr, &slice);
        if (signal > 0 && received == 0) {
            received = signal;
            background.cancel();
        } else if (signal > 0) {
            // A second one does not wait: the program's own handler removes
            // the outputs begun and ends it.
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
            ::raise(signal);
        }
    }
    if (!shown.isEmpty()) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    if (received != 0) {
        try {
            background.finish();
        } catch (...) {
            // the cancel's own end
        }
        std::fputs("velna-r14: execução interrompida; a consulta ao banco foi cancelada\n", stderr);
        std::fflush(stderr);
        // Ends as the signal would have, now that the work is over.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        ::raise(received);
    }
    background.finish();
}

int run(const QCommandLineParser& args) {
    checkArgumentForms(args);
    const host::HostConnection connection = connectionValues(args);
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
    // A folder, a device, a FIFO or a socket is no place for the map: said
    // before the database is asked anything, not after the map is drawn.
    for (const auto& [option, path] : outputs) {
        try {
            data::checkOutputTarget(path);
        } catch (const data::FileError& e) {
            fail(QStringLiteral("--%1: %2").arg(option, e.message()), 2);
        }
    }

    // A printer that cannot take the job now is said before the database is
    // asked anything; the spooler is asked again when the map is done.
    if (toPrinter) {
        report::checkPrinter(QString());
    }

    hostdb::registerSqliteRoutines();
    const report::FormatSettings format = plantFormat(args);
    TGlobal_Library library(format.decimalSeparator);
    if (args.isSet(QStringLiteral("timeout"))) {
        library.DBXConnection.setStatementTimeout(
            parseTimeout(args.value(QStringLiteral("timeout"))));
    }
    host::DBSyncXE(library, connection);

    TShippingMapRun map(library, format);
    const TShippingMapRequest asked = request(library, args);

    // The statements and the output run on a thread of their own, so that this
    // one shows the progress and hears Ctrl+C.
    const bool showProgress = !args.isSet(QStringLiteral("quiet")) && ::isatty(STDERR_FILENO);
    QString printer;
    runInBackground(
        library.DBXConnection, showProgress, format, [&] { return map.pagesProduced(); },
        [&] {
            map.prepare(asked);
            data::releaseFreedHeap();
            if (toPrinter) {
                // The data file is kept only when the map did reach the printer.
                std::optional<data::OutputFile> csv;
                if (!csvPath.isEmpty()) {
                    csv.emplace(csvPath);
                    data::writeCsv(map.cds_Relatorio(), csv->device());
                }
                printer = map.print();
                if (csv) {
                    csv->commit();
                }
            } else {
                map.writePdf(output, csvPath);
            }
        });

    if (toPrinter) {
        std::printf("Mapa enviado à impressora \"%s\" (%d quartos)\n", qPrintable(printer),
                    map.cds_Relatorio().recordCount());
    } else {
        std::printf("Mapa gravado em %s (%d quartos)\n", qPrintable(output),
                    map.cds_Relatorio().recordCount());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own program: the heap stays warm through a long run (a library in
    // a host leaves the host's heap alone).
    velna::data::keepHeapWarm();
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
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNA_R14_VERSION));

    QCommandLineParser args;
    tools::addOptions(args, options());
    if (!args.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "velna-r14: %s (veja velna-r14 --help)\n",
                     qPrintable(tools::usageError(args.errorText())));
        return 2;
    }
    if (args.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(helpText()), stdout);
        return 0;
    }
    if (args.isSet(QStringLiteral("version"))) {
        std::printf("velna-r14 %s\n", VELNA_R14_VERSION);
        return 0;
    }
    if (!args.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "velna-r14: argumento inesperado: \"%s\" (veja velna-r14 --help)\n",
                     qPrintable(tools::oneLine(args.positionalArguments().first())));
        return 2;
    }
    try {
        return run(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(f.message));
        return f.status;
    } catch (const RunStopped& stopped) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(tools::oneLine(stopped.message())));
        // The date check refuses what was asked; "no data" is an answer.
        return stopped.kind() == RunStopped::Kind::Information ? 3 : 2;
    } catch (const data::DataError& e) {
        std::fprintf(stderr, "velna-r14: %s\n", qPrintable(tools::oneLine(e.message())));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velna-r14: %s\n",
                     qPrintable(tools::oneLine(QString::fromLocal8Bit(e.what()))));
        return 1;
    }
}
