#include "platform/ui/Application.h"

#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>

#include <xcb/xcb.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace velna::ui {

namespace {

QApplication* ownApplication = nullptr;

// QApplication keeps references to argc and argv for its whole life.
int ownArgc = 1;
char ownProgramName[] = "velna";
char* ownArgv[] = {ownProgramName, nullptr};

// Whether Qt's platform plugin of that file name is where Qt looks for it.
bool platformPluginInstalled(const QString& fileName) {
    QStringList folders;
    if (const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty()) {
        folders << own;
    }
    for (const QString& path :
         qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts)) {
        folders << path + QStringLiteral("/platforms");
    }
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        if (QFileInfo::exists(folder + u'/' + fileName)) {
            return true;
        }
    }
    return false;
}

// Why no window can open (empty when one can); with keepOpen, the X
// connection that proved the display is left open there for the caller.
QString displayCheck(xcb_connection_t** keepOpen);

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
    // The X connection that found the display stays open while Qt opens its
    // own: an X server may refuse a connection that comes right after one
    // closed, and Qt has no way to take ours or to fail without ending the
    // process, so its connection must not follow a close of ours.
    xcb_connection_t* probe = nullptr;
    if (const QString missing = displayCheck(&probe); !missing.isEmpty()) {
        throw std::runtime_error(missing.toStdString());
    }
    // QApplication sets the C library's locale from the environment
    // (setlocale(LC_ALL, "")): in a host that never did, printf and strtod
    // would then follow LANG's decimal comma. The process's locale is the
    // host's, so it gets back what it had; Qt's own formatting reads the
    // environment through QLocale and needs none of it.
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string hostLocale = current != nullptr ? current : "C";
    ownApplication = new QApplication(ownArgc, ownArgv);
    std::setlocale(LC_ALL, hostLocale.c_str());
    if (probe != nullptr) {
        xcb_disconnect(probe);
    }
    installQtTranslations(*ownApplication);
    return ownApplication;
}

bool ApplicationObject::ownsApplication() {
    return ownApplication != nullptr;
}

QString ApplicationObject::missingDisplay() {
    return displayCheck(nullptr);
}

namespace {

QString displayCheck(xcb_connection_t** keepOpen) {
    // The platforms Qt would try, in its order: QT_QPA_PLATFORM's list, else
    // Wayland in a Wayland session, and the X server.
    QStringList names = qEnvironmentVariable("QT_QPA_PLATFORM").split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty()) {
        if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")) {
            names << QStringLiteral("wayland");
        }
        names << QStringLiteral("xcb");
    }
    QString why;
    for (const QString& entry : names) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (name.startsWith(QLatin1String("wayland"))) {
            if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
                return {};
            }
            why = QStringLiteral("a variável WAYLAND_DISPLAY não está definida");
            continue;
        }
        if (name != QLatin1String("xcb")) {
            // Any other platform was asked for by name: offscreen, vnc, a
            // framebuffer; it brings its own screen.
            return {};
        }
        if (!platformPluginInstalled(QStringLiteral("libqxcb.so"))) {
            why = QStringLiteral("o módulo xcb do Qt (libqxcb.so) não está instalado");
            continue;
        }
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty()) {
            why = QStringLiteral("a variável DISPLAY não está definida");
            continue;
        }
        xcb_connection_t* x = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(x) == 0) {
            if (keepOpen != nullptr) {
                *keepOpen = x;
            } else {
                xcb_disconnect(x);
            }
            return {};
        }
        xcb_disconnect(x);
        why = QStringLiteral("o servidor X em DISPLAY=%1 não responde")
                  .arg(QString::fromLocal8Bit(display));
    }
    return QStringLiteral(
               "Não há tela para as janelas (%1): rode sob um servidor X (por exemplo "
               "xvfb-run) ou, sem janelas visíveis, com QT_QPA_PLATFORM=offscreen")
        .arg(why);
}

}  // namespace

void ApplicationObject::release() {
    if (ownApplication != nullptr) {
        removeQtTranslations(*ownApplication);
    }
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
