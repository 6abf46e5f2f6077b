// Each test here leaves one thing behind that a later test would feel, and the left-behind
// guard (support/left_behind_check.cpp) must fail it: the program is expected to fail, with
// each test named (tests/CMakeLists.txt). Run in this order, unshuffled; the guard puts back
// what it can after each, so each test fails for its own leak alone.

#include "vantelo_engine.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <string>
#include <thread>

namespace
{
Q_LOGGING_CATEGORY (plantedCategory, "planted.category")

std::filesystem::path keptFile()
{
    return std::filesystem::path (std::getenv ("HOME")) / "kept-before.txt";
}

/** A file the program keeps open from its start, outside every folder the guard looks in,
    as a descriptor a test program inherits from the one that started it. */
std::filesystem::path keptOpenFile()
{
    return std::filesystem::path (std::getenv ("HOME")).parent_path() / "kept-open.log";
}
int keptOpen = -1;

/** Before the first test: a file in HOME that a test then deletes, a category of the
    program's own registered, as a library's would be, the application object (fonts need
    one), and a descriptor kept open. */
class Before : public ::testing::Environment
{
    void SetUp() override
    {
        std::ofstream (keptFile()) << "kept\n";
        (void) plantedCategory().isDebugEnabled();
        static int argc = 1;
        static char name[] = "left_behind_plants";
        static char* argv[] = { name, nullptr };
        new QGuiApplication (argc, argv);
        keptOpen = ::open (keptOpenFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    }
};
[[maybe_unused]] const auto* const before = ::testing::AddGlobalTestEnvironment (new Before);

void plantedHandler (QtMsgType, const QMessageLogContext&, const QString&)
{}
void plantedHook (const char*, int, void*)
{}

/** Prints 1000 as "1.000". */
struct ThousandsInGroups : std::numpunct<char>
{
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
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

TEST (LeftBehindPlants, MainThreadsCpuAffinity)
{
    // The engine then counts one core where there were all.
    cpu_set_t set;
    CPU_ZERO (&set);
    ASSERT_EQ (sched_getaffinity (0, sizeof (set), &set), 0);
    int first = 0;
    while (! CPU_ISSET (first, &set))
        ++first;
    CPU_ZERO (&set);
    CPU_SET (first, &set);
    ASSERT_EQ (sched_setaffinity (0, sizeof (set), &set), 0);
}

TEST (LeftBehindPlants, FontSubstitution)
{
    QFont::insertSubstitution ("Planted Family", "Planted Substitute");
}

TEST (LeftBehindPlants, ApplicationFont)
{
    ASSERT_GE (QFontDatabase::addApplicationFont ("/usr/share/fonts/opentype/inter/Inter-Regular.otf"), 0);
}

TEST (LeftBehindPlants, ApplicationsFont)
{
    QGuiApplication::setFont (QFont ("Planted Family", 31));
}

TEST (LeftBehindPlants, LayoutDirection)
{
    QGuiApplication::setLayoutDirection (Qt::RightToLeft);
}

TEST (LeftBehindPlants, StandardOutputsLocale)
{
    std::cout.imbue (std::locale (std::locale::classic(), new ThousandsInGroups));
}

TEST (LeftBehindPlants, PendingAlarm)
{
    alarm (3600);
}

TEST (LeftBehindPlants, FileInTheRuntimeFolder)
{
    std::ofstream (std::filesystem::path (std::getenv ("XDG_RUNTIME_DIR")) / "planted.sock") << "planted\n";
}

TEST (LeftBehindPlants, DescriptorOfTheSameNumberOnAnotherFile)
{
    // The kept descriptor's number now holds another file of the same name: a new one.
    std::filesystem::remove (keptOpenFile());
    const int other = ::open (keptOpenFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::dup3 (other, keptOpen, O_CLOEXEC), keptOpen);
    ::close (other);
}

// Not a leak, and it must pass: the file a kept descriptor names is replaced by another
// program (as a second ctest replaces its log), and the descriptor is still the one it was.
TEST (LeftBehindPlants, KeptDescriptorsFileReplacedIsNoLeak)
{
    std::filesystem::remove (keptOpenFile());
    std::ofstream (keptOpenFile()) << "another program's\n";
}
