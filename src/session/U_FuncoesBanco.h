#pragma once

#include "platform/data/Query.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

class TGlobal_Library;

// The database chores every window shares. Each routine that reads the
// database runs its own temporary statement on the data module's connection
// and frees it before returning, also when it fails.
namespace velna::host {

// The current company's logo, decoded from the stored Windows bitmap; nothing
// when there is no row, no logo, or any failure at all (never an error).
std::optional<QImage> GetLogoEmpresa(TGlobal_Library& library);

// The value of `field` in the first row of `table` whose `keyField` equals
// `keyValue` (bound with the variant's type), as text (decimals with the
// system's separator, dates as dd/mm/yyyy); null when no row matches. The three names are identifiers chosen by the calling code (a name
// that is not a plain identifier is refused); `condition`, when not empty, is
// SQL written by the calling code and joined with AND, never user input.
QVariant GetValorCampo(TGlobal_Library& library, const QString& table, const QString& field,
                       const QString& keyField, const QString& condition, const QVariant& keyValue);

// The value of `column` in the first row of the host configuration, with the
// column's own type; null when the configuration has no row.
QVariant GetConfiguracao(TGlobal_Library& library, const QString& column);

// The database server's current date and time.
QDateTime GetDataServidor(TGlobal_Library& library);

// Replaces `marker` by `replacement` in every line of the query's text; a
// marker split across lines is not found.
void ReplaceSQL(data::Query& query, const QString& marker, const QString& replacement);

// `text` with every occurrence of `find` (compared exactly) replaced; replaced
// text is not searched again, and an empty `find` changes nothing.
QString ReplaceAll(const QString& text, const QString& find, const QString& replacement);

}  // namespace velna::host
