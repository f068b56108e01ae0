/*
 * Finds the captions that stand beside the report's filter values. A zero or empty key gets a
 * fixed caption without touching the database; any other key goes through one shared single-field
 * lookup. The numeric filters report a missing record as nullopt, while the loading list turns it
 * into an empty caption. The SIF check instead runs a statement of its own and returns nothing.
 */
#include "FilterLookups.h"

#include "ShippingMapStatements.h"

#include "platform/data/Query.h"
#include "platform/data/Statements.h"
#include "session/U_FuncoesBanco.h"
#include "session/U_Global_Library.h"

namespace velna::shipping_map {

namespace {

std::optional<QString> lookup(TGlobal_Library& library, const QString& table, const QString& field,
                              const QString& key, const QVariant& value) {
    const QVariant found = host::GetValorCampo(library, table, field, key, QString(), value);
    // A null value counts as not found, so callers cannot tell a missing record from an empty
    // field.
    if (found.isNull()) {
        return std::nullopt;
    }
    return found.toString();
}

}  // namespace

std::optional<QString> familyLabel(TGlobal_Library& library, double codigoFamilia) {
    if (codigoFamilia == 0) {
        return kTodas;
    }
    return lookup(library, QStringLiteral("VELNA_PCP.FAMILIA"), QStringLiteral("DESCRICAO"),
                  QStringLiteral("CODIGO_FAMILIA"), codigoFamilia);
}

std::optional<QString> destinationLabel(TGlobal_Library& library, double idDestinoAbate) {
    if (idDestinoAbate == 0) {
        return kTodas;
    }
    return lookup(library, QStringLiteral("VELNA_PEC.DESTINO_ABATE"), QStringLiteral("DESCRICAO"),
                  QStringLiteral("ID_DESTINO_ABATE"), idDestinoAbate);
}

std::optional<QString> orderLabel(TGlobal_Library& library, double sequencialPedido) {
    if (sequencialPedido == 0) {
        return kTodos;
    }
    // The field read is the key itself: the caption is the order's number as stored, and the query
    // serves to show that the order exists.
    return lookup(library, QStringLiteral("VELNA_VEN.PEDIDO"), QStringLiteral("SEQUENCIAL_PEDIDO"),
                  QStringLiteral("SEQUENCIAL_PEDIDO"), sequencialPedido);
}

// The key stays text here, so only an empty one skips the query; "0" is looked up like any other.
QString loadingListLabel(TGlobal_Library& library, const QString& romaneioText) {
    if (romaneioText.isEmpty()) {
        return kNenhum;
    }
    return lookup(library, QStringLiteral("VELNA_VEN.Romaneio"), QStringLiteral("Data"),
                  QStringLiteral("Sequencial_romaneio"), romaneioText)
        .value_or(QString());
}

void checkSifText(TGlobal_Library& library, const QString& codigoSif) {
    data::Connection& c = library.DBXConnection;
    data::Query query(c);
    query.setSql(data::loadStatement(kStatementOwner, c.backend(), QStringLiteral("sif_numero")));
    // Bound as the text it is, with no conversion to a number on this side.
    query.paramByName(u"codigo_sif").setAsString(codigoSif);
    // No row is read: a caller learns something only from an exception that leaves this function.
    query.open();
}

}  // namespace velna::shipping_map
