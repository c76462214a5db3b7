#include <KorvTest/AllocationCounter.h>

#include <Basalt/Trace.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

// Every test runs with a QApplication, on the offscreen platform unless the caller chose another,
// and with the C numeric locale, as the program itself does. Allocation counting is set up first,
// while no other thread runs.
int main(int argc, char** argv)
{
    KorvTest::AllocationCounter::installHooks();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int result = RUN_ALL_TESTS();
    Basalt::Trace::flush();
    return result;
}
