// The search dialogs' field, operator and typed value. Input: a byte each for
// the dialect, the case choice and the operator (an index into the list, or
// past it the operator text of the input), then NUL-separated the field name,
// the value and that operator text. An operator outside the list is refused;
// the value never becomes statement text (it is bound), and the field name
// appears only as its quoted identifier, which reads back as the name.
#include "FuzzCheck.h"

#include "lookup/Pesquisa.h"
#include "platform/data/Errors.h"

#include <cstdint>

using namespace velna;
using namespace velna::lookup;

namespace {

QString field(const QList<QByteArray>& fields, int i) {
    return i < fields.size() ? QString::fromUtf8(fields[i]) : QString();
}

// The name inside a quoted identifier, or none when the text is not exactly
// one identifier.
std::optional<QString> unquoted(const QString& identifier) {
    if (identifier.size() < 2 || !identifier.startsWith(u'"') || !identifier.endsWith(u'"')) {
        return std::nullopt;
    }
    QString name;
    for (qsizetype i = 1; i < identifier.size() - 1; ++i) {
        if (identifier[i] == u'"') {
            if (i + 1 >= identifier.size() - 1 || identifier[i + 1] != u'"') {
                return std::nullopt;
            }
            ++i;
        }
        name += identifier[i];
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const data::Backend backends[] = {data::Backend::Sqlite, data::Backend::Postgres,
                                      data::Backend::Oracle};
    const data::Backend backend = backends[data[0] % 3];
    const Caixa caixa = static_cast<Caixa>(data[1] % 3);
    const QList<QByteArray> fields =
        QByteArray(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3))
            .split('\0');
    const QString campo = field(fields, 0);
    const QString valor = field(fields, 1);
    const QStringList lista = operadores();
    const QString operador = data[2] < lista.size() ? lista[data[2]] : field(fields, 2);

    const std::optional<QString> back = unquoted(identificador(campo));
    FUZZ_CHECK(back && *back == campo);
    FUZZ_CHECK(semBrancos(semBrancos(valor)) == semBrancos(valor));
    FUZZ_CHECK(maiusculasAZ(valor).size() == valor.size());

    Comparacao c;
    try {
        c = Predicado(operador, valor);
    } catch (const data::DataError&) {
        FUZZ_CHECK(!lista.contains(operador));
        return 0;
    }
    FUZZ_CHECK(lista.contains(operador));
    FUZZ_CHECK(c.valor.contains(semBrancos(valor)));

    const QString linha = linhaCondicao(backend, campo, caixa, c);
    // The value is bound: another value gives the same statement text.
    FUZZ_CHECK(linha == linhaCondicao(backend, campo, caixa, {c.operador, QStringLiteral("x")}));
    // The name only as its identifier: with it taken out, the line is the one
    // of any other name.
    const QString plain = QStringLiteral("c");
    QString without = linha;
    without.replace(identificador(campo), QStringLiteral("<>"));
    QString other = linhaCondicao(backend, plain, caixa, c);
    other.replace(identificador(plain), QStringLiteral("<>"));
    FUZZ_CHECK(without == other);
    return 0;
}
