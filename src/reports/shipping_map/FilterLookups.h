#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class TGlobal_Library;

// What leaving a number edit of the parameter window looks up: the label the
// window shows beside the edit, or nothing when the number is unknown. The
// window and the command line share them.
namespace velna::shipping_map {

inline const QString kTodas = QStringLiteral("<Todas>");
inline const QString kTodos = QStringLiteral("<Todos>");
inline const QString kNenhum = QStringLiteral("<Nenhum>");
inline const QString kMsgFamiliaNaoEncontrada =
    QStringLiteral("Família de Rendimento não encontrada no Sistema!");
inline const QString kMsgHabilitacaoNaoEncontrada = QStringLiteral("Habilitação não encontrada!");
inline const QString kMsgPedidoNaoEncontrado = QStringLiteral("Pedido não encontrado!");

// The family's description; "<Todas>" for 0; nothing when unknown.
std::optional<QString> familyLabel(TGlobal_Library& library, double codigoFamilia);
// The destination's description; "<Todas>" for 0; nothing when unknown.
std::optional<QString> destinationLabel(TGlobal_Library& library, double idDestinoAbate);
// The order found; "<Todos>" for 0; nothing when unknown.
std::optional<QString> orderLabel(TGlobal_Library& library, double sequencialPedido);
// The loading list's date as text; "<Nenhum>" for an empty text; empty when
// unknown (no message: the run still filters on the number).
QString loadingListLabel(TGlobal_Library& library, const QString& romaneioText);

// Reads the SIF edit's text as the shipping statements read it, and throws
// the database's error when they would refuse it as not a number. The window
// lets the statements say so; the command line asks first, to name its option.
void checkSifText(TGlobal_Library& library, const QString& codigoSif);

}  // namespace velna::shipping_map
