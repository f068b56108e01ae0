#pragma once

#include "platform/data/Connection.h"
#include "platform/data/Query.h"

#include <QString>
#include <QStringList>

// What the two search dialogs share: the lines they write around a caller's
// statement, the operators, the comparison of a search, and the dialect pieces
// that let the same caller statements run on every backend.
namespace velna::lookup {

// The two comment lines that mark the dialogs' own stretches of a statement;
// being comments, they leave it valid with or without the lines they mark.
inline const QString kClausulaWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString kClausulaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
// The one parameter a search binds.
inline const QString kValorPesquisa = QStringLiteral("VALOR_PESQUISA");

// The operators of the search, in the order of their list.
QStringList operadores();

// How the column and the value of a search are compared: in capitals, in
// small letters, or as they are.
enum class Caixa { Maiusculas, Minusculas, Identico };

// A name as a quoted identifier: between double quotes, each double quote
// inside it doubled, so no name can end the identifier and add statement text.
QString identificador(const QString& name);

// The letters a to z turned to capitals; every other character kept.
QString maiusculasAZ(const QString& text);

// The text without leading and trailing blanks and control characters.
QString semBrancos(const QString& text);

// The comparison of a search: the SQL operator and the value to bind.
struct Comparacao {
    QString operador;  // "LIKE" or one of the comparison operators
    QString valor;
};

// "Iniciado", "Finalizado" and "Contendo" compare with LIKE against the value
// followed by, preceded by, or between "%" (a "%" or "_" the user typed keeps
// its LIKE meaning); "=", "<", "<=", ">", ">=", "<>" compare with themselves.
// The value is stripped of blanks and control characters at its ends. Any
// other operator text is refused (DataError): it would become statement text.
Comparacao Predicado(const QString& operador, const QString& valor);

// The search condition line: "WHERE ", the column (field `campo`, quoted) as
// the case choice turns it, the operator and the bound value, turned by the
// database in the same way as the column, so a word typed in small accented
// letters finds the same word in capitals.
QString linhaCondicao(data::Backend backend, const QString& campo, Caixa caixa,
                      const Comparacao& comparacao);

// Puts the search condition line between the two markers, in place of any
// earlier one, and keeps whatever follows the ORDER BY marker.
void insereCondicao(data::Query& query, const QString& linha);

// Replaces what follows the last ORDER BY marker by the ordering on `campo`.
void ordenaPor(data::Query& query, const QString& campo);

// The line that closes the wrapped caller statement in the search dialog: ")"
// and, where the dialect wants one, a name for the sub-select.
QString fimSubconsulta(data::Backend backend);

// The busy (hourglass) cursor while a statement runs, restored however the
// scope ends.
class CursorOcupado {
  public:
    CursorOcupado();
    ~CursorOcupado();
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
    // Restores the cursor before the scope ends.
    void restaura();

  private:
    bool ativo_ = true;
};

}  // namespace velna::lookup
