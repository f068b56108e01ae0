#include "platform/ui/QtTranslations.h"

#include <QApplication>

#include <gtest/gtest.h>

// The main of every widget test: a QApplication on the offscreen platform
// unless told otherwise, with Qt's own texts in Portuguese as a clerk sees them.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    velna::ui::installQtTranslations(app);
    return RUN_ALL_TESTS();
}
