// Labels show outside data (file names, preset names, versions from the network), so no
// Text element may fall back to rich-text detection: each one states plain text. What the
// user types is drawn as typed: every text field is set in a face without contextual
// alternates, and nothing turns shaping off, which Qt takes as leaving joining scripts unjoined.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace
{
/** Calls `check` with the file name and the body of every element of `elementType` in
    the window's QML; returns how many there were. */
int forEachElement (const std::string& elementType, const std::function<void (const std::string&, const std::string&)>& check)
{
    const std::filesystem::path dir = VANTELO_TEST_DIR "/../ui/qml";
    const std::regex element ("(^|[^\\w.])" + elementType + "\\s*\\{");
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (dir))
    {
        if (entry.path().extension() != ".qml")
            continue;
        std::ifstream in (entry.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        {
            // The element's own block up to its closing brace at the same depth.
            size_t pos = size_t (it->position() + it->length());
            int depth = 1;
            size_t end = pos;
            while (end < text.size() && depth > 0)
            {
                depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
                ++end;
            }
            check (entry.path().filename().string() + " at offset " + std::to_string (it->position()),
                   text.substr (pos, end - pos));
            ++checked;
        }
    }
    return checked;
}
} // namespace

TEST (QmlLint, EveryTextElementIsPlainText)
{
    const int checked = forEachElement ("Text", [] (const std::string& where, const std::string& block) {
        EXPECT_NE (block.find ("textFormat: Text.PlainText"), std::string::npos) << where;
    });
    EXPECT_GT (checked, 5);
}

TEST (QmlLint, EveryTextFieldDrawsWhatIsTyped)
{
    int checked = 0;
    for (const char* type : { "TextInput", "TextEdit", "TextField", "TextArea" })
        checked += forEachElement (type, [] (const std::string& where, const std::string& block) {
            const bool plain = block.find ("font.family: \"Inter Plain\"") != std::string::npos;
            const bool code = block.find ("font.family: \"Inter Code\"") != std::string::npos;
            EXPECT_TRUE (plain || code) << where;
        });
    EXPECT_GE (checked, 4);
    for (const auto& entry : std::filesystem::recursive_directory_iterator (VANTELO_TEST_DIR "/../ui/qml"))
    {
        std::ifstream in (entry.path());
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_EQ (all.str().find ("preferShaping"), std::string::npos) << entry.path().filename();
    }
}
