// Labels show outside data (file names, preset names, versions from the network), so no
// Text element may fall back to rich-text detection: each one states plain text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

TEST (QmlLint, EveryTextElementIsPlainText)
{
    const std::filesystem::path dir = VANTELO_TEST_DIR "/../ui/qml";
    const std::regex textElement (R"((^|[^\w.])Text\s*\{)");
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (dir))
    {
        if (entry.path().extension() != ".qml")
            continue;
        std::ifstream in (entry.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        for (auto it = std::sregex_iterator (text.begin(), text.end(), textElement); it != std::sregex_iterator(); ++it)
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
            const std::string block = text.substr (pos, end - pos);
            EXPECT_NE (block.find ("textFormat: Text.PlainText"), std::string::npos)
                << entry.path().filename() << " at offset " << it->position();
            ++checked;
        }
    }
    EXPECT_GT (checked, 5);
}
