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

QString errorMessage(const std::exception& error) {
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
