// Qt's process-wide defaults, for the left-behind guard (left_behind_check.cpp) of the
// programs that link Qt: a test that changes the default locale or turns the standard
// paths' test mode on would change every QLocale() and every standard path after it.

#include <QLocale>
#include <QStandardPaths>

#include <map>
#include <string>

std::map<std::string, std::string> qtDefaultsNow()
{
    return { { "QLocale's default", QLocale().name().toStdString() },
             { "QStandardPaths' test mode", QStandardPaths::isTestModeEnabled() ? "on" : "off" } };
}

void putBackQtDefaults (const std::map<std::string, std::string>& was)
{
    if (const auto locale = was.find ("QLocale's default"); locale != was.end())
        QLocale::setDefault (QLocale (QString::fromStdString (locale->second)));
    if (const auto mode = was.find ("QStandardPaths' test mode"); mode != was.end())
        QStandardPaths::setTestModeEnabled (mode->second == "on");
}
