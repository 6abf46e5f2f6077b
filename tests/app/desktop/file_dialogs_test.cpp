#include "desktop/file_dialogs.h"
#include "support/session_bus.h"
#include "support/stub_commands.h"
#include "support/scoped_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace
{
/** Every format that loads, in both cases: what the open dialogs must show. */
const std::string kEveryAudioPattern =
    "*.wav *.WAV *.aif *.AIF *.aiff *.AIFF *.flac *.FLAC *.ogg *.OGG *.oga *.OGA *.mp3 *.MP3 *.m4a *.M4A";

/** No portal: the session bus address points nowhere, so the fallbacks are used. */
class FallbackDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        noBus.emplace ("unix:path=" + (stubs.root / "no-bus").string());
        // The name holds both kinds of quotes and a command substitution. If a dialog command went
        // through a shell, the substitution would create a file named pwned, which the first test
        // looks for.
        folder = stubs.root / "it's a \"$(touch pwned)\" folder";
        fs::create_directories (folder);
    }
    void TearDown() override { noBus.reset(); }

    StubCommands stubs;
    fs::path folder;
    std::optional<vantelo::test::ScopedSessionBus> noBus;
};
} // namespace

TEST_F (FallbackDialogs, ZenityOpenArguments)
{
    // The answer ends in a carriage return and two line feeds, and the expected path has none of
    // them, while the space inside the name stays.
    stubs.install ("zenity", { "/music/a b.wav\r\n\n" });
    stubs.install ("kdialog", { "/never.wav" });
    EXPECT_EQ (FileDialogs::openAudioFile (folder.string()), "/music/a b.wav");
    // The slash after the folder makes zenity open inside it; without one, the last part would be
    // taken as a file name to preselect.
    EXPECT_EQ (stubs.args ("zenity"),
               (Args { "--file-selection",
                       "--title=Select Audio File",
                       "--file-filter=Audio Files|" + kEveryAudioPattern,
                       "--filename=" + folder.string() + "/" }));
    EXPECT_FALSE (stubs.ran ("kdialog"));
    EXPECT_FALSE (fs::exists ("pwned"));
}

TEST_F (FallbackDialogs, FolderThatIsNotADirectoryIsNotPassed)
{
    stubs.install ("zenity", { "" });
    stubs.install ("kdialog", { "/never.wav" });
    for (const std::string& bad : { std::string ("/no/such/folder"), (stubs.root / "bin" / "zenity").string() })
    {
        EXPECT_EQ (FileDialogs::openAudioFile (bad), std::nullopt); // cancelled zenity: kdialog is not tried
    }
    // Run 1 is the second call. Its three arguments are the mode, the title and the filter, so no
    // --filename was sent.
    EXPECT_EQ (stubs.args ("zenity", 1).size(), 3u);
    EXPECT_FALSE (stubs.ran ("kdialog"));
}

TEST_F (FallbackDialogs, KdialogOpenAndSaveArguments)
{
    stubs.install ("kdialog", { "/x/in.flac\n", "/x/in2.flac\n", "/x/out\n" });
    EXPECT_EQ (FileDialogs::openAudioFile (""), "/x/in.flac");
    EXPECT_EQ (stubs.args ("kdialog", 0), (Args { "--getopenfilename", ".", "Audio Files (" + kEveryAudioPattern + ")" }));

    // A relative start folder that looks like an option is made absolute.
    {
        const ScopedCurrentFolder inStubs (stubs.root);
        fs::create_directories ("-rf");
        EXPECT_EQ (FileDialogs::openAudioFile ("-rf"), "/x/in2.flac");
        EXPECT_EQ (stubs.args ("kdialog", 1)[1], (stubs.root / "-rf").string());
    }

    // The leading dash of the suggested name would read as an option, so kdialog gets
    // "./-take.ogg". Its answer "/x/out" then gains ".ogg".
    EXPECT_EQ (FileDialogs::saveAudioFile ("-take.ogg", vantelo::ExportFormat::ogg, ""), "/x/out.ogg");
    EXPECT_EQ (stubs.args ("kdialog", 2), (Args { "--getsavefilename", "./-take.ogg", "OGG Vorbis (*.ogg)" }));
}

TEST_F (FallbackDialogs, ZenitySaveArgumentsAndExtension)
{
    // Five answers for five calls: no extension, the right one in upper case, a foreign one, a
    // cancelled dialog and a folder.
    stubs.install ("zenity", { "/x/take1\n", "/x/take1.WAV\n", "/x/take1.flac\n", "", (folder / "exp").string() + "/\n" });
    const Args expected { "--file-selection",
                          "--save",
                          "--confirm-overwrite",
                          "--title=Export WAV",
                          "--filename=" + (folder / "O'Brien $(id).wav").string(),
                          "--file-filter=WAV Files|*.wav" };
    EXPECT_EQ (FileDialogs::saveAudioFile ("O'Brien $(id).wav", vantelo::ExportFormat::wav, folder.string()), "/x/take1.wav");
    EXPECT_EQ (stubs.args ("zenity"), expected);
    EXPECT_EQ (FileDialogs::saveAudioFile ("a.wav", vantelo::ExportFormat::wav, ""), "/x/take1.WAV");
    EXPECT_EQ (stubs.args ("zenity", 1)[4], "--filename=a.wav");
    EXPECT_EQ (FileDialogs::saveAudioFile ("a.wav", vantelo::ExportFormat::wav, ""), "/x/take1.flac.wav");
    EXPECT_EQ (FileDialogs::saveAudioFile ("a.wav", vantelo::ExportFormat::wav, ""), std::nullopt);
    // An answer that is a folder comes back as it is, never as a hidden "exp/.wav".
    EXPECT_EQ (FileDialogs::saveAudioFile ("a.wav", vantelo::ExportFormat::wav, ""), (folder / "exp").string() + "/");
}

TEST_F (FallbackDialogs, ExtendedNameOfAnExistingFileIsAskedAgain)
{
    // The dialog returned "take1", not "take1.wav". Once the extension is added the target is an
    // existing file nobody agreed to replace, so the dialog runs again with the full name
    // proposed.
    std::ofstream (folder / "take1.wav") << "precious";
    stubs.install ("zenity", { (folder / "take1").string(), (folder / "take1.wav").string() });
    EXPECT_EQ (FileDialogs::saveAudioFile ("new.wav", vantelo::ExportFormat::wav, ""), (folder / "take1.wav").string());
    EXPECT_EQ (stubs.args ("zenity", 1)[4], "--filename=" + (folder / "take1.wav").string());
}

TEST_F (FallbackDialogs, NoDialogToolSaysSoOncePerCall)
{
    for (int call = 0; call < 2; ++call)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ (call == 0 ? FileDialogs::openAudioFile ("")
                             : FileDialogs::saveAudioFile ("a.wav", vantelo::ExportFormat::wav, ""),
                   std::nullopt);
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ (err, "Vantelo: no file dialog available \xE2\x80\x94 install an XDG desktop portal, zenity, or kdialog.\n");
        // The text has 87 characters, and the dash takes three bytes in UTF-8, which makes 89.
        EXPECT_EQ (err.size(), 89u);
    }
}

TEST (FileDialogExtension, EnsureExtension)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // ".wav" already ends in the extension, while "wav" lacks the dot and becomes "wav.wav". The
    // comparison ignores case, so "take1.WAV" stays as it is.
    for (const auto& c : { Case { "take1", "take1.wav" },
                           Case { "take1.WAV", "take1.WAV" },
                           Case { "take1.flac", "take1.flac.wav" },
                           Case { ".wav", ".wav" },
                           Case { "wav", "wav.wav" },
                           // Names of folders are no file names to extend.
                           Case { "", "" },
                           Case { "/x/exp/", "/x/exp/" },
                           Case { "/x/exp/.", "/x/exp/." },
                           Case { "/x/exp/..", "/x/exp/.." },
                           Case { "/x/exp/.hidden", "/x/exp/.hidden.wav" } })
        EXPECT_EQ (FileDialogs::ensureExtension (c.in, "wav"), c.out);
}
