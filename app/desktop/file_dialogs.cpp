#include "desktop/file_dialogs.h"

#include "vantelo/audio_decoder.h"
#include "desktop/child_process.h"
#include "desktop/file_dialogs_portal.h"
#include "store/path_utf8.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace FileDialogs
{
namespace
{
bool stopped (const std::atomic<bool>* stop)
{
    return stop != nullptr && stop->load();
}

constexpr const char* kNoDialogMessage =
    "Vantelo: no file dialog available \xE2\x80\x94 install an XDG desktop portal, zenity, or kdialog.\n";

/** The start folder, when it names an existing directory; else "". Fallback commands
        get it absolute, so that it can never be read as one of their options. */
std::string checkedFolder (const std::string& folder)
{
    if (folder.empty())
        return {};
    std::error_code ec;
    const auto path = vantelo::utf8ToPath (folder);
    if (fs::status (path, ec).type() != fs::file_type::directory)
        return {};
    return folder;
}

std::string absoluteFolder (const std::string& folder)
{
    if (folder.empty())
        return {};
    std::error_code ec;
    const auto abs = fs::absolute (vantelo::utf8ToPath (folder), ec);
    return ec ? folder : vantelo::pathToUtf8 (abs);
}

/** "*.wav", "*.WAV" and so on for every format the decoder reads: the file choosers
        match patterns case by case, and cameras and older systems name files in capitals. */
std::vector<std::string> audioPatterns()
{
    std::vector<std::string> patterns;
    for (const char* extension : vantelo::kAudioFileExtensions)
    {
        std::string lower = std::string ("*.") + extension, upper = lower;
        for (auto& c : upper)
            c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
        patterns.push_back (lower);
        patterns.push_back (upper);
    }
    return patterns;
}

std::string spaced (const std::vector<std::string>& patterns)
{
    std::string text;
    for (const auto& p : patterns)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

std::optional<std::string> nonEmpty (const std::optional<std::string>& output)
{
    if (! output)
        return std::nullopt;
    std::string text = vantelo::trimLineBreaks (*output);
    if (text.empty())
        return std::nullopt;
    return text;
}

/** One round of the save dialog: the chosen path as the provider gave it. */
std::optional<std::string> askSavePath (const std::string& suggestedName, const std::string& folder, const std::string& extension,
                                        const std::string& displayName, bool& noProvider, const std::atomic<bool>* stop)
{
    if (stopped (stop))
        return std::nullopt;
    const auto portal = vantelo::portalFileChooser (
        true, "Export " + displayName, suggestedName, folder, { { displayName + " Files", { "*." + extension } } }, stop);
    if (portal.status == 0)
        return portal.path;
    if (portal.status == 1 || stopped (stop))
        return std::nullopt;

    const std::string absFolder = absoluteFolder (folder);
    std::string initial = absFolder.empty()
        ? suggestedName
        : vantelo::pathToUtf8 (vantelo::utf8ToPath (absFolder) / vantelo::utf8ToPath (suggestedName));
    if (vantelo::haveCommand ("zenity"))
        // zenity replaces an existing file without a word unless asked to confirm; the
        // portal and kdialog ask on their own.
        return nonEmpty (vantelo::runAndCapture ({ "zenity",
                                                   "--file-selection",
                                                   "--save",
                                                   "--confirm-overwrite",
                                                   "--title=Export " + displayName,
                                                   "--filename=" + initial,
                                                   "--file-filter=" + displayName + " Files|*." + extension }));
    if (vantelo::haveCommand ("kdialog"))
    {
        if (! initial.empty() && initial[0] == '-')
            initial = "./" + initial; // never an option
        return nonEmpty (
            vantelo::runAndCapture ({ "kdialog", "--getsavefilename", initial, displayName + " (*." + extension + ")" }));
    }
    noProvider = true;
    return std::nullopt;
}
} // namespace

std::string ensureExtension (std::string path, const std::string& extension)
{
    // An answer that names a folder ("exp/") is no file name to extend: "exp/.wav" would
    // be a hidden file the user never chose. It stays as it is, for the export to refuse.
    if (vantelo::namesNoFile (vantelo::utf8ToPath (path)))
        return path;
    const std::string suffix = "." + extension;
    if (path.size() >= suffix.size())
    {
        std::string tail = path.substr (path.size() - suffix.size());
        for (auto& c : tail)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        if (tail == suffix)
            return path;
    }
    return path + suffix;
}

std::optional<std::string> openAudioFile (const std::string& startFolder, const std::atomic<bool>* stop)
{
    const std::string folder = checkedFolder (startFolder);
    const auto patterns = audioPatterns();
    if (stopped (stop))
        return std::nullopt;
    const auto portal = vantelo::portalFileChooser (
        false, "Select Audio File", "", folder, { { "Audio Files", patterns }, { "All Files", { "*" } } }, stop);
    if (portal.status == 0)
        return portal.path;
    if (portal.status == 1 || stopped (stop))
        return std::nullopt;

    const std::string absFolder = absoluteFolder (folder);
    if (vantelo::haveCommand ("zenity"))
    {
        std::vector<std::string> argv {
            "zenity", "--file-selection", "--title=Select Audio File", "--file-filter=Audio Files|" + spaced (patterns)
        };
        if (! absFolder.empty())
            argv.push_back ("--filename=" + absFolder + "/");
        return nonEmpty (vantelo::runAndCapture (argv));
    }
    if (vantelo::haveCommand ("kdialog"))
        return nonEmpty (vantelo::runAndCapture (
            { "kdialog", "--getopenfilename", absFolder.empty() ? "." : absFolder, "Audio Files (" + spaced (patterns) + ")" }));
    std::fputs (kNoDialogMessage, stderr);
    return std::nullopt;
}

std::optional<std::string> saveAudioFile (const std::string& suggestedName, vantelo::ExportFormat format,
                                          const std::string& startFolder, const std::atomic<bool>* stop)
{
    const std::string extension = vantelo::ExportFormats::extension (format);
    const std::string displayName = vantelo::ExportFormats::displayName (format);
    std::string folder = checkedFolder (startFolder);
    std::string name = suggestedName;

    // The dialogs confirmed the name the user typed; when the extension is added to it,
    // an existing file of the new name was never confirmed. Ask again with that name, so
    // the chooser itself asks about replacing it.
    for (int round = 0; round < 8; ++round)
    {
        bool noProvider = false;
        const auto chosen = askSavePath (name, folder, extension, displayName, noProvider, stop);
        if (noProvider)
        {
            std::fputs (kNoDialogMessage, stderr);
            return std::nullopt;
        }
        if (! chosen || stopped (stop))
            return std::nullopt;
        const std::string target = ensureExtension (*chosen, extension);
        std::error_code ec;
        if (target == *chosen || ! fs::exists (vantelo::utf8ToPath (target), ec))
            return target;
        const auto path = vantelo::utf8ToPath (target);
        name = vantelo::pathToUtf8 (path.filename());
        folder = checkedFolder (vantelo::pathToUtf8 (path.parent_path()));
    }
    return std::nullopt;
}

std::optional<std::string> saveWAVFile (const std::string& suggestedName)
{
    return saveAudioFile (suggestedName, vantelo::ExportFormat::wav, "");
}
} // namespace FileDialogs
