// Every image the screens name is in resources/images, so none draws as the
// missing-image box. Names are gathered from the sources of the screen
// folders (the arguments of Image::named, file names of images anywhere,
// "imageName" and "image" fields of tables) and from the layouts' image
// properties; names put together at run time are listed with their parts.
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Value.h"
#include "tests/support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Names = std::map<std::string, std::string>;  // name, where it is used

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool looksLikeImageName(const std::string& text)
{
    static const std::regex name(R"re([A-Za-z0-9][A-Za-z0-9_./@-]*)re");
    return std::regex_match(text, name);
}

char neighbour(const std::string& text, std::size_t at, int direction)
{
    for (auto i = static_cast<std::ptrdiff_t>(at) + direction; i >= 0 && i < std::ptrdiff_t(text.size());
         i += direction) {
        if (!std::isspace(static_cast<unsigned char>(text[std::size_t(i)])))
            return text[std::size_t(i)];
    }
    return ' ';
}

// The names an Image::named call gives whole: the literals of its argument
// outside nested calls and comparisons (both of a choice), none when the
// argument is put together with +.
std::vector<std::string> namedArguments(const std::string& code, std::size_t open)
{
    std::vector<std::string> found;
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < code.size() && code[end] != '"')
                end += code[end] == '\\' ? 2 : 1;
            char before = neighbour(code, i, -1), after = neighbour(code, end, 1);
            std::string text = code.substr(i + 1, end - i - 1);
            if (depth == 1 && before != '=' && after != '=' && after != '?' && looksLikeImageName(text))
                found.push_back(text);
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        } else if (c == '+' && depth == 1) {
            return {};
        }
    }
    return found;
}

void namesInSource(const fs::path& file, const std::string& where, Names& names)
{
    // Comment lines out of the way.
    std::string code;
    std::istringstream lines(contents(file));
    for (std::string line; std::getline(lines, line);) {
        auto first = line.find_first_not_of(" \t");
        code += (first != std::string::npos && line.compare(first, 2, "//") == 0 ? "" : line) + "\n";
    }
    for (std::size_t at = code.find("Image::named("); at != std::string::npos;
         at = code.find("Image::named(", at + 1)) {
        for (const std::string& name : namedArguments(code, code.find('(', at)))
            names.emplace(name, where);
    }
    // The file name an upload gives its part names no resource.
    for (std::size_t at = code.find("appendPartWithFileData("); at != std::string::npos;
         at = code.find("appendPartWithFileData(", at)) {
        std::size_t end = code.find(';', at);
        code.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    static const std::regex imageFile(R"re("([A-Za-z0-9][A-Za-z0-9_./@-]*\.(?:png|jpg))")re");
    static const std::regex imageField(R"re("imageName"\s*,\s*"([A-Za-z0-9][A-Za-z0-9_./@-]*)")re");
    for (const std::regex* pattern : { &imageFile, &imageField }) {
        for (auto it = std::sregex_iterator(code.begin(), code.end(), *pattern); it != std::sregex_iterator(); ++it)
            names.emplace((*it)[1].str(), where);
    }
}

void namesInLayout(const ns::Value& node, const std::string& where, Names& names)
{
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (value.is_string() && (key.find("image") != std::string::npos || key.find("Image") != std::string::npos)
                && !value.get<std::string>().empty())
                names.emplace(value.get<std::string>(), where);
            namesInLayout(value, where, names);
        }
    } else if (node.is_array()) {
        for (const ns::Value& child : node)
            namesInLayout(child, where, names);
    }
}

// As the image loader finds a name: as given, or with ".png", at any scale.
bool inResources(const fs::path& images, const std::string& name)
{
    fs::path file(name);
    std::string extension = file.extension().string();
    if (extension != ".png" && extension != ".jpg")
        file += ".png";
    std::string stem = (file.parent_path() / file.stem()).string();
    for (const char* scale : { "", "@2x", "@3x" }) {
        if (fs::is_regular_file(images / (stem + scale + file.extension().string())))
            return true;
    }
    return false;
}

TEST(ImageResources, EveryImageTheScreensNameIsThere)
{
    fs::path root;
    ASSERT_TRUE(testsupport::fromEnvironment("BRENMOOR_SOURCE_DIR", root));
    Names names;
    for (const char* folder : { "shell", "quotes", "community", "trading", "ui", "social", "AFLib", "push" }) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                namesInSource(entry.path(), fs::relative(entry.path(), root).string(), names);
        }
    }
    for (const auto& entry : fs::directory_iterator(root / "resources/layouts")) {
        if (auto layout = ns::JsonSerialization::JSONObjectWithData(contents(entry.path())))
            namesInLayout(*layout, fs::relative(entry.path(), root).string(), names);
    }
    // Names made at run time: the start-up guide's pages, the trading tabs,
    // the live-flash type icons.
    for (int page = 1; page <= 3; ++page) {
        for (const char* height : { "_4.jpg", "_5.jpg" })
            names.emplace("beginImage" + std::to_string(page) + height, "shell/app/AppDelegate.cpp");
    }
    for (int tab = 1; tab <= 5; ++tab)
        names.emplace("t_tab_" + std::to_string(tab), "trading/QVTradeMainView.cpp");
    for (const char* type : { "m1005_date", "m1005_talk", "m1005_news" }) {
        for (const char* colour : { ".png", "_red.png" })
            names.emplace(std::string(type) + colour, "quotes/M1005Cell.cpp");
    }
    ASSERT_GT(names.size(), 50u) << "the scan found too few names to be looking in the right place";
    for (const auto& [name, where] : names)
        EXPECT_TRUE(inResources(root / "resources/images", name)) << name << " (" << where << ")";
}

}  // namespace
