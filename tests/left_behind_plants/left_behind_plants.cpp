// Each test here leaves one thing behind that a later test would feel, and the left-behind
// guard (support/left_behind_check.cpp) must fail it: the program is expected to fail, with
// each test named (tests/CMakeLists.txt). Run in this order, unshuffled; the guard puts back
// what it can after each, so each test fails for its own leak alone.

#include "vantelo_engine.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace
{
Q_LOGGING_CATEGORY (plantedCategory, "planted.category")

std::filesystem::path keptFile()
{
    return std::filesystem::path (std::getenv ("HOME")) / "kept-before.txt";
}

/** Before the first test: a file in HOME that a test then deletes, and a category of the
    program's own registered, as a library's would be. */
class Before : public ::testing::Environment
{
    void SetUp() override
    {
        std::ofstream (keptFile()) << "kept\n";
        (void) plantedCategory().isDebugEnabled();
    }
};
[[maybe_unused]] const auto* const before = ::testing::AddGlobalTestEnvironment (new Before);

void plantedHandler (QtMsgType, const QMessageLogContext&, const QString&)
{}
void plantedHook (const char*, int, void*)
{}
} // namespace

TEST (LeftBehindPlants, ApplicationName)
{
    QCoreApplication::setApplicationName ("planted");
}

TEST (LeftBehindPlants, OrganisationName)
{
    QCoreApplication::setOrganizationName ("planted");
}

TEST (LeftBehindPlants, LocaleNamedCWithOtherNumberOptions)
{
    // Still named "C", but "1,000" no longer reads as a number.
    QLocale c (QLocale::C);
    c.setNumberOptions (QLocale::RejectGroupSeparator);
    QLocale::setDefault (c);
}

TEST (LeftBehindPlants, ThreadThatNamesItself)
{
    static std::atomic<bool> named { false };
    std::thread ([] {
        pthread_setname_np (pthread_self(), "planted-worker");
        named = true;
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }).detach();
    while (! named)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

TEST (LeftBehindPlants, FileInHomeThatWasThereDeleted)
{
    std::filesystem::remove (keptFile());
}

TEST (LeftBehindPlants, EnginesStagingHook)
{
    vantelo_set_staging_hook (&plantedHook, nullptr);
}

TEST (LeftBehindPlants, StandardOutputInHex)
{
    std::cout << std::hex;
}

TEST (LeftBehindPlants, GlobalThreadPoolSize)
{
    QThreadPool::globalInstance()->setMaxThreadCount (QThreadPool::globalInstance()->maxThreadCount() + 3);
}

TEST (LeftBehindPlants, LoggingRules)
{
    QLoggingCategory::setFilterRules ("planted.category.warning=false");
}

TEST (LeftBehindPlants, MessageHandler)
{
    qInstallMessageHandler (&plantedHandler);
}
