// Font files beside the program: every file that cannot be registered is reported once,
// with its full path and a reason, and the others are still registered.

#include "font_registration.h"
#include "ui_test_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
std::string readAll (std::FILE* f)
{
    std::rewind (f);
    std::string text;
    char buffer[512];
    while (auto n = std::fread (buffer, 1, sizeof (buffer), f))
        text.append (buffer, n);
    return text;
}
} // namespace

TEST (FontRegistration, ReportsMissingAndBrokenFilesAndKeepsTheRest)
{
    uiTestApp();
    const fs::path dir = fs::path (VANTELO_TEST_BINARY_DIR) / "font_registration_fixture";
    fs::remove_all (dir);
    fs::create_directories (dir);
    // One real face from the system package, one file that is no font, the rest missing.
    fs::copy_file ("/usr/share/fonts/opentype/inter/Inter-Regular.otf", dir / "Inter-Regular.ttf");
    std::ofstream (dir / "Inter-Bold.ttf") << "not a font";

    std::FILE* errors = std::tmpfile();
    ASSERT_NE (errors, nullptr);
    const int registered = vantelo::ui::registerFonts (dir.string(), errors);
    const std::string text = readAll (errors);
    std::fclose (errors);

    EXPECT_EQ (registered, 1);
    const std::string prefix = "Font registration failed for " + dir.string() + "/";
    EXPECT_NE (text.find (prefix + "Inter-Bold.ttf: not a usable font\n"), std::string::npos) << text;
    EXPECT_NE (text.find (prefix + "Inter-Light.ttf: file not found\n"), std::string::npos) << text;
    EXPECT_EQ (text.find ("Inter-Regular.ttf"), std::string::npos) << text;
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ (lines, 16u);
    // The order is fixed: Light is reported before the tabular faces.
    EXPECT_LT (text.find ("Inter-Light.ttf"), text.find ("InterTabular-Regular.ttf"));
}

TEST (FontRegistration, FolderIsBesideTheExecutable)
{
    const auto folder = vantelo::ui::fontsFolder();
    EXPECT_EQ (fs::path (folder).filename(), "fonts");
    EXPECT_EQ (fs::path (folder).parent_path(), fs::canonical ("/proc/self/exe").parent_path());
}
