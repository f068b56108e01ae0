#include "platform/ui/Application.h"

#include <QApplication>

#include <stdexcept>

namespace velna::ui {

namespace {

QApplication* ownApplication = nullptr;

// QApplication keeps references to argc and argv for its whole life.
int ownArgc = 1;
char ownProgramName[] = "velna";
char* ownArgv[] = {ownProgramName, nullptr};

report::FormatSettings& currentSettings() {
    static report::FormatSettings settings;
    return settings;
}

}  // namespace

QApplication* ApplicationObject::ensure() {
    if (auto* core = QCoreApplication::instance()) {
        auto* widgets = qobject_cast<QApplication*>(core);
        if (!widgets) {
            throw std::runtime_error(
                "the process runs a Qt application without widgets; no window can open");
        }
        return widgets;
    }
    ownApplication = new QApplication(ownArgc, ownArgv);
    return ownApplication;
}

bool ApplicationObject::ownsApplication() {
    return ownApplication != nullptr;
}

void ApplicationObject::release() {
    delete ownApplication;
    ownApplication = nullptr;
}

const report::FormatSettings& formatSettings() {
    return currentSettings();
}

void setFormatSettings(const report::FormatSettings& settings) {
    currentSettings() = settings;
}

}  // namespace velna::ui
