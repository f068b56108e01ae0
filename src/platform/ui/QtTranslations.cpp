#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velna::ui {

namespace {

// How the translator is found again on its application.
constexpr char16_t kTranslatorName[] = u"velna_qt_pt_BR";

QTranslator* installed(QCoreApplication& app) {
    return app.findChild<QTranslator*>(QString::fromUtf16(kTranslatorName),
                                       Qt::FindDirectChildrenOnly);
}

}  // namespace

bool installQtTranslations(QCoreApplication& app) {
    if (installed(app) != nullptr) {
        return false;
    }
    auto* translator = new QTranslator(&app);
    translator->setObjectName(QString::fromUtf16(kTranslatorName));
    // qtbase holds every text of Qt Core, Gui, Widgets and Print Support.
    if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void removeQtTranslations(QCoreApplication& app) {
    if (QTranslator* translator = installed(app)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

}  // namespace velna::ui
