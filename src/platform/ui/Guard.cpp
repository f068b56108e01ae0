#include "platform/ui/Guard.h"

#include "platform/data/Errors.h"
#include "platform/report/Errors.h"
#include "platform/ui/Messages.h"

namespace velna::ui {

namespace {
// Windows run on the user-interface thread only.
unsigned long failedHandlers = 0;
}  // namespace

void abortSilently() {
    throw SilentAbort();
}

namespace {

// What a failure the database reports means to the user, by its SQL state (and,
// for Oracle, its error number).
QString databaseLead(const data::DatabaseError& error) {
    const QString state = error.sqlState().toUpper();
    if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P"))) {
        return QStringLiteral("A conexão com o banco de dados foi perdida ou recusada.");
    }
    if (state == QLatin1String("22P02") || state == QLatin1String("22018") ||
        error.nativeCode() == 1722) {
        return QStringLiteral(
            "O banco de dados não aceitou um valor informado: um texto foi "
            "usado onde se espera um número.");
    }
    if (state.startsWith(QLatin1String("22"))) {
        return QStringLiteral("O banco de dados não aceitou um valor informado.");
    }
    if (state == QLatin1String("42501")) {
        return QStringLiteral("O usuário não tem permissão para esta operação no banco de dados.");
    }
    return QStringLiteral("O banco de dados recusou a operação.");
}

}  // namespace

QString errorMessage(const std::exception& error) {
    if (const auto* database = dynamic_cast<const data::DatabaseError*>(&error)) {
        // The database speaks its own language (English, mostly): the user
        // reads what went wrong in Portuguese, and its text follows for whoever
        // looks into it.
        const QString lead = databaseLead(*database);
        const QString own = database->message().trimmed();
        return own.isEmpty() ? lead
                             : lead + QStringLiteral("\n\nMensagem do banco de dados: ") + own;
    }
    if (const auto* data = dynamic_cast<const data::DataError*>(&error)) {
        return data->message();
    }
    if (const auto* report = dynamic_cast<const report::ReportError*>(&error)) {
        return report->message();
    }
    return QString::fromUtf8(error.what());
}

bool guarded(QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
        ++failedHandlers;
        return false;
    } catch (const std::exception& error) {
        ++failedHandlers;
        showMessage(errorMessage(error), MessageKind::Error, owner);
    } catch (...) {
        ++failedHandlers;
        showMessage(QStringLiteral("Erro desconhecido."), MessageKind::Error, owner);
    }
    return false;
}

unsigned long failedHandlerCount() {
    return failedHandlers;
}

}  // namespace velna::ui
