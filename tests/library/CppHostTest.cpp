// The library loaded by a C++ host that runs Qt Widgets itself, as velna-host
// does: the library takes the host's application object, and a failure can
// reach the host as an exception it catches.

#include "library/Exports.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>

namespace {

QWidget* libraryWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("Application")) {
            return w;
        }
    }
    return nullptr;
}

template <class F>
F symbol(void* handle, const char* name) {
    return reinterpret_cast<F>(dlsym(handle, name));
}

// What Qt's edits call "Undo" in the languages the host chose.
QString undo() {
    return QCoreApplication::translate("QLineEdit", "&Undo");
}

TEST(CppHostTest, UsesTheHostsApplicationAndThrowsWhenAskedTo) {
    QApplication* host = qApp;
    // The host speaks German in Qt's dialogs: the library's Portuguese must
    // not take over its process.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral("qtbase_de"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    ASSERT_EQ(undo(), QStringLiteral("&Rückgängig"));

    void* handle = dlopen(VELNA_R14_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(qgetenv(VELNA_R14_ERROR_VARIABLE), QByteArray());
    // The library's windows belong to the host's application.
    EXPECT_NE(libraryWindow(), nullptr);
    EXPECT_EQ(qApp, host);
    EXPECT_EQ(undo(), QStringLiteral("&Rückgängig"));

    auto dbSync = symbol<void (*)(uint32_t, uint32_t, const char*)>(handle, "DBSyncXE");
    auto libExit = symbol<void (*)()>(handle, "LibExit");
    ASSERT_TRUE(dbSync && libExit);

    qputenv(VELNA_R14_FAILURE_MODE_VARIABLE, "exception");
    try {
        dbSync(0, 0, "SERVER NAME = nada\r\n");
        ADD_FAILURE() << "an empty server name cannot connect";
    } catch (const std::runtime_error& e) {
        EXPECT_STRNE(e.what(), "");
        EXPECT_EQ(qgetenv(VELNA_R14_ERROR_VARIABLE), QByteArray(e.what()));
    }
    libExit();
    EXPECT_TRUE(qEnvironmentVariableIsEmpty(VELNA_R14_ERROR_VARIABLE));
    qunsetenv(VELNA_R14_FAILURE_MODE_VARIABLE);

    ASSERT_EQ(dlclose(handle), 0) << dlerror();
    EXPECT_EQ(libraryWindow(), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), host);
    EXPECT_EQ(undo(), QStringLiteral("&Rückgängig"));
    QCoreApplication::removeTranslator(&german);
}

}  // namespace
