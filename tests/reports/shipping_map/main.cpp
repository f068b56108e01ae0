#include <QGuiApplication>

#include <gtest/gtest.h>

// Text is measured with real fonts, which need a QGuiApplication (offscreen
// unless told otherwise).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
