#include <QApplication>

#include <gtest/gtest.h>

// Views need an application object; they draw offscreen unless the caller chose a platform.
// The application is never destroyed: some views' tests keep Qt objects in statics, and an
// application torn down before them crashes the program at exit.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    new QApplication(argc, argv);
    return RUN_ALL_TESTS();
}
