#include "font_registration.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QString>

#include <unistd.h>

namespace vantelo::ui
{
namespace
{
/** Qt reports no reason for a refusal, so the reason is found from the file itself.
        Returns the error text, empty on success. */
std::string registerFont (const std::string& path)
{
    const QString file = QString::fromStdString (path);
    const QFileInfo info (file);
    if (! info.exists())
        return "file not found";
    if (! info.isFile() || ! info.isReadable())
        return "file cannot be read";
    if (QFontDatabase::addApplicationFont (file) < 0)
        return "not a usable font";
    return {};
}
} // namespace

std::string fontsFolder()
{
    char buffer[4096];
    const auto n = readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    if (n < 1)
        return "fonts";
    buffer[n] = '\0';
    const std::string exe (buffer);
    const auto slash = exe.rfind ('/');
    return (slash == std::string::npos ? std::string (".") : exe.substr (0, slash)) + "/fonts";
}

int registerFonts (const std::string& folder, std::FILE* errors)
{
    static const char* const files[] = {
        "Inter-Light.ttf",          "Inter-Regular.ttf",       "Inter-Medium.ttf",          "Inter-SemiBold.ttf",
        "Inter-Bold.ttf",           "Inter-ExtraBold.ttf",     "InterPlain-Light.ttf",      "InterPlain-Regular.ttf",
        "InterPlain-Medium.ttf",    "InterPlain-SemiBold.ttf", "InterPlain-Bold.ttf",       "InterPlain-ExtraBold.ttf",
        "InterTabular-Regular.ttf", "InterTabular-Medium.ttf", "InterTabular-SemiBold.ttf", "InterTabular-Bold.ttf",
        "InterCode-Regular.ttf",
    };
    int registered = 0;
    for (const char* name : files)
    {
        const std::string path = folder + "/" + name;
        const std::string error = registerFont (path);
        if (error.empty())
            ++registered;
        else
            std::fprintf (errors, "Font registration failed for %s: %s\n", path.c_str(), error.c_str());
    }
    return registered;
}
} // namespace vantelo::ui
