/*
 * Turns a search choice (field, operator, value, letter case) into a WHERE line and edits it into
 * a statement kept as a list of lines. Predicado makes the operator and value, linhaCondicao
 * writes the line, and insereCondicao puts it between two marker lines; ordenaPor rewrites what
 * follows the second marker. Both edits find their place by the marker texts, so those must stay
 * in the statement. The value itself never enters the SQL: the line names the parameter
 * kValorPesquisa, to be bound separately.
 */
#include "lookup/Pesquisa.h"

#include "platform/data/Errors.h"
#include "platform/data/Statements.h"

#include <QApplication>
#include <QCursor>

namespace velna::lookup {

namespace {

const QString kOwner = QStringLiteral("lookup");

// Index of the last line holding `marker`, -1 when none does.
qsizetype ultimaLinha(const QStringList& lines, const QString& marker) {
    // Searched from the end, so the same text in an earlier line, such as one of a wrapped
    // sub-select, does not win over the later marker.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines[i].contains(marker)) {
            return i;
        }
    }
    return -1;
}

// A column as text for the case functions and LIKE: the servers differ in
// what they turn to text by themselves. The dialect's piece holds "%1" where
// the column goes.
QString colunaTexto(data::Backend backend, const QString& coluna) {
    return data::loadStatement(kOwner, backend, QStringLiteral("coluna_texto")).arg(coluna);
}

}  // namespace

// The order is part of the contract: DefaultOperator counts in it from 1, so 3 is "Contendo".
// Predicado compares against these same texts, and an entry changed only here would make it throw.
QStringList operadores() {
    return {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
            QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
            QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
}

QString identificador(const QString& name) {
    QString inner = name;
    // Doubling inner quotes keeps the name one quoted identifier: a"b becomes "a""b".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString maiusculasAZ(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        // Only a to z change, whatever the locale; accented letters stay, so "ação" becomes
        // "AçãO".
        if (c >= u'a' && c <= u'z') {
            c = QChar(c.unicode() - u'a' + u'A');
        }
    }
    return out;
}

QString semBrancos(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Drops control characters such as tab and line feed too, as their codes lie below the space.
    // A text of nothing else comes back empty, since both loops stop where begin meets end.
    while (begin < end && text[begin].unicode() <= u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

// With "ab" the three word operators give "ab%", "%ab" and "%ab%". An empty value leaves only the
// wildcards, which match every text that is not null.
Comparacao Predicado(const QString& operador, const QString& valor) {
    const QString v = semBrancos(valor);
    if (operador == QLatin1String("Iniciado")) {
        return {QStringLiteral("LIKE"), v + u'%'};
    }
    if (operador == QLatin1String("Finalizado")) {
        return {QStringLiteral("LIKE"), u'%' + v};
    }
    if (operador == QLatin1String("Contendo")) {
        return {QStringLiteral("LIKE"), u'%' + v + u'%'};
    }
    static const QStringList comparisons = {QStringLiteral("="),  QStringLiteral("<"),
                                            QStringLiteral("<="), QStringLiteral(">"),
                                            QStringLiteral(">="), QStringLiteral("<>")};
    // The operator goes into the SQL as text, not as a parameter, so one outside the list is
    // refused here.
    if (!comparisons.contains(operador)) {
        throw data::DataError(
            QStringLiteral("Operador de pesquisa desconhecido: %1").arg(operador));
    }
    return {operador, v};
}

QString linhaCondicao(data::Backend backend, const QString& campo, Caixa caixa,
                      const Comparacao& comparacao) {
    const QString coluna = identificador(campo);
    const QString parametro = u':' + kValorPesquisa;
    const bool like = comparacao.operador == QLatin1String("LIKE");
    QString expressao;
    QString valor;
    // Upper or Lower wraps both sides, so the typed case does not matter. It also makes the
    // comparison one of texts, even for "<" or ">": as text, 10 comes before 9. Only Identico
    // without LIKE compares the bare column.
    switch (caixa) {
        case Caixa::Maiusculas:
            expressao = QStringLiteral("Upper(%1)").arg(colunaTexto(backend, coluna));
            valor = QStringLiteral("Upper(%1)").arg(parametro);
            break;
        case Caixa::Minusculas:
            expressao = QStringLiteral("Lower(%1)").arg(colunaTexto(backend, coluna));
            valor = QStringLiteral("Lower(%1)").arg(parametro);
            break;
        case Caixa::Identico:
            // compared as the column's own type, unless LIKE wants it as text
            expressao = like ? colunaTexto(backend, coluna) : coluna;
            valor = parametro;
            break;
    }
    // The three-argument arg() replaces in one pass, so a "%2" inside a field name is not taken
    // for a place to fill.
    return QStringLiteral("WHERE %1 %2 %3").arg(expressao, comparacao.operador, valor);
}

void insereCondicao(data::Query& query, const QString& linha) {
    QStringList lines = query.sql();
    const qsizetype where = ultimaLinha(lines, kClausulaWhere);
    const qsizetype orderBy = ultimaLinha(lines, kClausulaOrderBy);
    // A missing ORDER BY marker gives -1, which is below any found `where`; the first test covers
    // both missing. The query is still untouched when this throws.
    if (where < 0 || orderBy < where) {
        throw data::DataError(QStringLiteral("A pesquisa não encontrou as marcas do comando"));
    }
    lines.remove(where, orderBy - where);
    lines.insert(where, kClausulaWhere);
    lines.insert(where + 1, linha);
    query.setSqlLines(lines);
}

void ordenaPor(data::Query& query, const QString& campo) {
    QStringList lines = query.sql();
    const qsizetype orderBy = ultimaLinha(lines, kClausulaOrderBy);
    if (orderBy < 0) {
        throw data::DataError(QStringLiteral("A ordenação não encontrou as marcas do comando"));
    }
    // Cuts from the marker to the end, so repeated calls leave one ORDER BY; anything after the
    // marker is lost.
    lines.resize(orderBy);
    lines.append(kClausulaOrderBy);
    lines.append(QStringLiteral("ORDER BY ") + identificador(campo));
    query.setSqlLines(lines);
}

QString fimSubconsulta(data::Backend backend) {
    return data::loadStatement(kOwner, backend, QStringLiteral("fim_subconsulta"));
}

CursorOcupado::CursorOcupado() {
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CursorOcupado::~CursorOcupado() {
    restaura();
}

void CursorOcupado::restaura() {
    // Qt stacks override cursors, so each set needs exactly one restore. The flag lets a caller
    // restore early without the destructor popping someone else's cursor.
    if (ativo_) {
        ativo_ = false;
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace velna::lookup
