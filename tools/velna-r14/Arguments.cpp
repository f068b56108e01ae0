#include "Arguments.h"

#include "platform/data/Errors.h"
#include "platform/data/TextValues.h"
#include "session/U_Global_Library.h"

#include <QRegularExpression>

namespace velna::r14 {

namespace {

// The options, their values and defaults: one table for the parser and --help.
const tools::OptionSpec kOptions[] = {
    {"database", "ARQUIVO", nullptr, "banco de dados SQLite da planta", "Conexão"},
    {"user", "NOME", nullptr, "usuário para --database (padrão: $USER)", nullptr},
    {"company", "CÓDIGO", "0", "empresa padrão (DEFAULT COMPANY) para --database", nullptr},
    {"connection-file", "ARQUIVO", nullptr,
     "parâmetros de conexão do sistema (linhas NOME=VALOR); sem --database nem este "
     "arquivo, a variável VELNA_CONNECTION",
     nullptr},
    {"line", "ID", nullptr, "linha de produção (padrão: a primeira da lista)", "Filtros"},
    {"family", "CÓDIGO", "0", "família; 0 = todas", nullptr},
    {"slaughter-from", "dd/mm/aaaa", nullptr, "primeira data de abate (padrão: hoje)", nullptr},
    {"slaughter-to", "dd/mm/aaaa", nullptr, "última data de abate (padrão: hoje)", nullptr},
    {"no-slaughter-filter", nullptr, nullptr, "não filtrar por data de abate", nullptr},
    {"loading-from", "dd/mm/aaaa hh:mm:ss", nullptr,
     "início do carregamento; uma data sem hora é o começo do dia, 00:00:00 (padrão: agora, no "
     "servidor)",
     nullptr},
    {"loading-to", "dd/mm/aaaa hh:mm:ss", nullptr,
     "fim do carregamento; uma data sem hora inclui o dia todo, até 23:59:59 (padrão: agora, no "
     "servidor)",
     nullptr},
    {"no-loading-filter", nullptr, nullptr, "não filtrar por data de carregamento", nullptr},
    {"destination", "ID", "0", "habilitação (destino de abate); 0 = todas", nullptr},
    {"loading-list", "NÚMERO", nullptr, "romaneio (padrão: nenhum)", nullptr},
    {"order", "NÚMERO", "0", "pedido; 0 = todos", nullptr},
    {"sif", "TEXTO", "0", "SIF de origem; 0 = todos", nullptr},
    {"sort", "ORDEM", "slaughter",
     "quartos dentro do lote: slaughter (sequência de abate) ou shipping (horário de expedição)",
     nullptr},
    {"hide-chamber", nullptr, nullptr, "ocultar a coluna da câmara", "Exibição"},
    {"hide-conformity", nullptr, nullptr, "ocultar a coluna \"Conforme Para\"", nullptr},
    {"hide-time", nullptr, nullptr, "ocultar a coluna do horário de expedição", nullptr},
    {"hide-weight", nullptr, nullptr, "ocultar a coluna de peso e os totais de peso", nullptr},
    {"hide-legend", nullptr, nullptr, "ocultar a legenda", nullptr},
    {"output", "ARQUIVO", "mapeamento-expedicao-quartos.pdf", "arquivo PDF a gravar", "Saída"},
    {"printer", nullptr, nullptr, "imprimir na impressora padrão em vez de gravar o PDF", nullptr},
    {"csv", "ARQUIVO", nullptr, "gravar também os dados do mapa em CSV", nullptr},
    {"timeout", "SEGUNDOS", nullptr,
     "tempo máximo de cada consulta ao banco; 0 = sem limite (padrão: a configuração "
     "StatementTimeout, senão sem limite)",
     "Execução"},
    {"quiet", nullptr, nullptr,
     "não mostrar o progresso (só é mostrado quando a saída de erros é um terminal)", nullptr},
    {"locale", "NOME", nullptr,
     "formato dos números do mapa, como en_US (padrão: a chave Locale do arquivo de "
     "configuração, senão pt_BR; nunca o LANG do ambiente)",
     nullptr},
    {"help", nullptr, nullptr, "mostrar esta ajuda", "Outras"},
    {"version", nullptr, nullptr, "mostrar a versão", nullptr},
};

// The years the plant's dates live in; a year outside them is a typing
// mistake, refused before the database is asked anything.
void checkYear(const QDate& d, const QString& text, const char* option) {
    if (d.year() < 1900 || d.year() > 9999) {
        fail(QStringLiteral("Ano fora do intervalo 1900 a 9999 em --%1: \"%2\"")
                 .arg(QLatin1String(option), text),
             2);
    }
}

}  // namespace

void fail(const QString& message, int status) {
    throw Failure{tools::oneLine(message), status};
}

std::span<const tools::OptionSpec> options() {
    return kOptions;
}

QDate parseDate(const QString& text, const char* option) {
    const QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    if (d.isValid()) {
        checkYear(d, text, option);
    }
    if (!d.isValid()) {
        fail(QStringLiteral("Data inválida em --%1: \"%2\" (use dd/mm/aaaa)")
                 .arg(QLatin1String(option), text),
             2);
    }
    return d;
}

QDateTime parseDateTime(const QString& text, const char* option, DayEdge edge) {
    const qsizetype space = text.indexOf(u' ');
    const QDate day = QDate::fromString(text.left(space), QStringLiteral("dd/MM/yyyy"));
    QTime time;
    if (space < 0) {
        time = edge == DayEdge::Start ? QTime(0, 0) : QTime(23, 59, 59);
    } else {
        for (const char* pattern : {"hh:mm:ss", "hh:mm"}) {
            time = QTime::fromString(text.mid(space + 1), QString::fromLatin1(pattern));
            if (time.isValid()) {
                break;
            }
        }
    }
    if (day.isValid() && time.isValid()) {
        checkYear(day, text, option);
        // A time daylight saving skipped is the instant the clock showed later.
        if (const auto dt = data::localDateTime(day.year(), day.month(), day.day(), time.hour(),
                                                time.minute(), time.second(), 0)) {
            return *dt;
        }
    }
    fail(QStringLiteral("Data/hora inválida em --%1: \"%2\" (use dd/mm/aaaa hh:mm:ss)")
             .arg(QLatin1String(option), text),
         2);
}

// A number as the window's number edits take it: digits with an optional
// leading minus sign and at most two decimals after "," or "."; empty is 0.
// "nan", "inf", "1e5" and the like are no numbers there, nor here.
double parseNumber(const QString& text, const char* option) {
    static const QRegularExpression typed(
        QStringLiteral(R"(^-?(?:\d{1,15}(?:[.,]\d{0,2})?|[.,]\d{1,2})\z)"));
    if (text.isEmpty()) {
        return 0;
    }
    QString plain = text;
    plain.replace(u',', u'.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!typed.match(text).hasMatch() || !ok) {
        fail(QStringLiteral("Número inválido em --%1: \"%2\" (use algarismos, até duas casas "
                            "decimais)")
                 .arg(QLatin1String(option), text),
             2);
    }
    return v;
}

// A code chosen from a list (a production line, a company): a whole number.
QString parseCode(const QString& text, const char* option) {
    static const QRegularExpression code(QStringLiteral(R"(^\d{1,15}\z)"));
    if (!code.match(text).hasMatch()) {
        fail(QStringLiteral("Código inválido em --%1: \"%2\" (use só algarismos)")
                 .arg(QLatin1String(option), text),
             2);
    }
    return text;
}

// The order of the quarters: 0 by slaughter, 1 by shipping time.
int parseSort(const QCommandLineParser& args) {
    const QString sort = args.value(QStringLiteral("sort"));
    if (sort == QLatin1String("slaughter")) {
        return 0;
    }
    if (sort == QLatin1String("shipping")) {
        return 1;
    }
    fail(QStringLiteral("--sort aceita slaughter ou shipping, não \"%1\"").arg(sort), 2);
}

// The map's formats: --locale, else the plant's setting, never the shell's LANG.
report::FormatSettings plantFormat(const QCommandLineParser& args) {
    const QString name = args.value(QStringLiteral("locale"));
    if (args.isSet(QStringLiteral("locale")) && name.trimmed().isEmpty()) {
        fail(QStringLiteral("--locale precisa de um nome, como pt_BR ou en_US"), 2);
    }
    try {
        return host::PlantFormat(name);
    } catch (const data::DataError& e) {
        // A mistyped option is a usage error; a wrong setting is the deployment's.
        fail(e.message(), args.isSet(QStringLiteral("locale")) ? 2 : 1);
    }
}

// Seconds for --timeout: a whole number, 0 for no limit.
int parseTimeout(const QString& text) {
    static const QRegularExpression seconds(QStringLiteral(R"(^\d{1,6}\z)"));
    if (!seconds.match(text).hasMatch()) {
        fail(QStringLiteral("Tempo inválido em --timeout: \"%1\" (use segundos, 0 = sem limite)")
                 .arg(text),
             2);
    }
    return text.toInt();
}

// Every value's form, before the settings or the database are asked anything:
// a mistyped argument is a usage error whatever else is missing.
void checkArgumentForms(const QCommandLineParser& args) {
    for (const char* option : {"slaughter-from", "slaughter-to"}) {
        if (args.isSet(QLatin1String(option))) {
            parseDate(args.value(QLatin1String(option)), option);
        }
    }
    for (const char* option : {"loading-from", "loading-to"}) {
        if (args.isSet(QLatin1String(option))) {
            parseDateTime(args.value(QLatin1String(option)), option, DayEdge::Start);
        }
    }
    for (const char* option : {"family", "destination", "loading-list", "order"}) {
        parseNumber(args.value(QLatin1String(option)), option);
    }
    if (args.isSet(QStringLiteral("line"))) {
        parseCode(args.value(QStringLiteral("line")), "line");
    }
    parseSort(args);
    if (args.isSet(QStringLiteral("timeout"))) {
        parseTimeout(args.value(QStringLiteral("timeout")));
    }
    if (args.isSet(QStringLiteral("locale"))) {
        plantFormat(args);
    }
}

}  // namespace velna::r14
