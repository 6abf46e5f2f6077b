#include "font_registration.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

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

bool drawnInColour (const QString& text, const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize (32);
    QImage image (40 * int (text.size()) + 8, 48, QImage::Format_ARGB32);
    image.fill (Qt::white);
    {
        QPainter painter (&image);
        painter.setFont (sized);
        painter.setPen (Qt::black);
        painter.drawText (QPoint (4, 40), text);
    }
    // Black drawn on white, smoothed, gives greys only: equal red, green and blue.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor c = image.pixelColor (x, y);
            if (std::max ({ c.red(), c.green(), c.blue() }) - std::min ({ c.red(), c.green(), c.blue() }) > 24)
                return true;
        }
    return false;
}

QString colourEmojiFace()
{
    // The desktop names its emoji face through the generic family "emoji"; where it has
    // none, that name comes back as some other face, which draws no colour.
    const QString family = QFontInfo (QFont (QStringLiteral ("emoji"))).family();
    QFont alone (family);
    alone.setStyleStrategy (QFont::NoFontMerging);
    return drawnInColour (QString::fromUcs4 (U"\U0001F600", 1), alone) ? family : QString();
}

void preferColourEmojiFace()
{
    // Qt gives a character none of the asked-for faces has to the first system face that
    // has it, in the system's order. A face made for rare Chinese characters that also
    // carries flags' letters and many emoji in outline can come first there, and then a
    // flag is drawn as two boxed letters and a skin-toned thumb in two pieces. Named as a
    // substitute, the colour face is asked before every system face; the rare-character
    // face still draws what only it has.
    const QString emoji = colourEmojiFace();
    if (emoji.isEmpty())
        return;
    for (const char* family : { "Inter", "Inter Plain", "Inter Tabular", "Inter Code" })
        QFont::insertSubstitution (QString::fromLatin1 (family), emoji);
}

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
    preferColourEmojiFace();
    return registered;
}
} // namespace vantelo::ui
