// Qt's process-wide defaults, for the left-behind guard (left_behind_check.cpp) of the
// programs that link Qt: what a test changes here changes what every test after it gets.
// The application's and organisation's names (every QStandardPaths location and QSettings
// file moves with them), the default QLocale whole (its name and its number options: "C"
// that refuses group separators reads "1,000" differently from "C"), the standard paths'
// test mode, the global thread pool's size, the logging rules (seen through what they make
// of every category registered so far) and the message handler (one kept for the program's
// life reads as the one it replaced). A category a test turns on or off by code is seen
// too, and each look sets every category back to what the rules make of it. Not seen: a rule
// for a category no code has registered yet, and what Qt keeps that it does not show.

#include "support/program_life.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

namespace
{
/** What the logging rules make of each category registered so far: which of debug, info,
    warning and critical each lets through. */
std::map<std::string, std::string>* categoriesSeen = nullptr;
QLoggingCategory::CategoryFilter filterInForce = nullptr;

void noteCategory (QLoggingCategory* category)
{
    // Read as the category stands, then filtered again as it was: seeing changes nothing.
    if (categoriesSeen != nullptr)
        (*categoriesSeen)[category->categoryName()] = std::string (category->isDebugEnabled() ? "d" : "-")
            + (category->isInfoEnabled() ? "i" : "-") + (category->isWarningEnabled() ? "w" : "-")
            + (category->isCriticalEnabled() ? "c" : "-");
    if (filterInForce != nullptr)
        filterInForce (category);
}

/** What the logging rules make of each category registered so far, by name. */
std::map<std::string, std::string> loggingNow()
{
    std::map<std::string, std::string> seen;
    categoriesSeen = &seen;
    // Installing a filter runs it over every registered category; the one in force is put
    // back the same way, and it sets every category as it was.
    filterInForce = QLoggingCategory::installFilter (&noteCategory);
    QLoggingCategory::installFilter (filterInForce);
    categoriesSeen = nullptr;
    return seen;
}

constexpr const char* kVerdictOn = "the logging rules' verdict on ";

/** The handlers kept for the program's life, each with the one it replaced. */
std::map<QtMessageHandler, QtMessageHandler>& keptHandlers()
{
    static std::map<QtMessageHandler, QtMessageHandler> kept;
    return kept;
}

std::string handlerNow()
{
    // Installing gives the one in force back; it is put back at once.
    const QtMessageHandler handler = qInstallMessageHandler (nullptr);
    qInstallMessageHandler (handler);
    // One kept for the program's life reads as the one it replaced.
    QtMessageHandler seen = handler;
    for (size_t step = 0; step < keptHandlers().size(); ++step)
        if (const auto kept = keptHandlers().find (seen); kept != keptHandlers().end())
            seen = kept->second;
    return std::to_string (reinterpret_cast<std::uintptr_t> (seen));
}
} // namespace

void vantelo::test::keepMessageHandlerForTheProgramsLife (void* handler, void* replaced)
{
    keptHandlers()[reinterpret_cast<QtMessageHandler> (handler)] = reinterpret_cast<QtMessageHandler> (replaced);
}

std::map<std::string, std::string> qtDefaultsNow()
{
    const QLocale locale;
    QThreadPool* pool = QThreadPool::globalInstance();
    // The one application object of a Qt test program is made by the first test that needs
    // it and kept to the end; made, it names the application after the program, as the
    // name reads here before it is made.
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty() && QCoreApplication::instance() == nullptr)
        application = QString::fromLocal8Bit (program_invocation_short_name);
    std::map<std::string, std::string> now { { "QLocale's default", locale.name().toStdString() },
                                             { "QLocale's default number options", std::to_string (locale.numberOptions().toInt()) },
                                             { "QStandardPaths' test mode", QStandardPaths::isTestModeEnabled() ? "on" : "off" },
                                             { "the application's name", application.toStdString() },
                                             { "the application's version", QCoreApplication::applicationVersion().toStdString() },
                                             { "the organisation's name", QCoreApplication::organizationName().toStdString() },
                                             { "the organisation's domain", QCoreApplication::organizationDomain().toStdString() },
                                             { "the global thread pool's size", std::to_string (pool->maxThreadCount()) },
                                             { "the global thread pool's expiry", std::to_string (pool->expiryTimeout()) },
                                             { "the message handler", handlerNow() } };
    // A category is compared only with itself: the libraries register theirs as they first
    // use them.
    for (const auto& [category, verdict] : loggingNow())
        now[kVerdictOn + category] = verdict;
    return now;
}

void putBackQtDefaults (const std::map<std::string, std::string>& was)
{
    const auto text = [&was] (const char* name) -> const std::string* {
        const auto it = was.find (name);
        return it != was.end() ? &it->second : nullptr;
    };
    if (const auto* name = text ("QLocale's default"))
    {
        QLocale locale (QString::fromStdString (*name));
        if (const auto* options = text ("QLocale's default number options"))
            locale.setNumberOptions (QLocale::NumberOptions (QFlag (std::stoi (*options))));
        QLocale::setDefault (locale);
    }
    if (const auto* mode = text ("QStandardPaths' test mode"))
        QStandardPaths::setTestModeEnabled (*mode == "on");
    if (const auto* name = text ("the application's name"))
        QCoreApplication::setApplicationName (QString::fromStdString (*name));
    if (const auto* version = text ("the application's version"))
        QCoreApplication::setApplicationVersion (QString::fromStdString (*version));
    if (const auto* name = text ("the organisation's name"))
        QCoreApplication::setOrganizationName (QString::fromStdString (*name));
    if (const auto* domain = text ("the organisation's domain"))
        QCoreApplication::setOrganizationDomain (QString::fromStdString (*domain));
    if (const auto* size = text ("the global thread pool's size"))
        QThreadPool::globalInstance()->setMaxThreadCount (std::stoi (*size));
    if (const auto* expiry = text ("the global thread pool's expiry"))
        QThreadPool::globalInstance()->setExpiryTimeout (std::stoi (*expiry));
    // The rules themselves cannot be read back: when a verdict changed, the rules set by code
    // are taken away, which leaves the environment's and the configuration files'.
    for (const auto& [category, verdict] : loggingNow())
        if (const auto* before = text ((kVerdictOn + category).c_str()); before != nullptr && *before != verdict)
        {
            QLoggingCategory::setFilterRules (QString());
            break;
        }
    if (const auto* handler = text ("the message handler"); handler != nullptr && *handler != handlerNow())
    {
        // The one it reads as: a handler kept for the program's life goes back over it.
        auto target = reinterpret_cast<QtMessageHandler> (static_cast<std::uintptr_t> (std::stoull (*handler)));
        for (const auto& [kept, replaced] : keptHandlers())
            if (replaced == target)
            {
                target = kept;
                break;
            }
        qInstallMessageHandler (target);
    }
}
