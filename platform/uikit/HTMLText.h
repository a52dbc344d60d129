#pragma once
// The readable text of an HTML page, as the web view draws it: the title
// (once: not when the first heading repeats it), headings, paragraphs and
// images (as their placeholders, with the alt text), in document order. Scripts, styles and other non-text parts are
// left out; no script runs. Parsed with libxml2's forgiving HTML parser, so
// any input, broken or hostile, gives some blocks or none, never an error.

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class HTMLText {
public:
    enum class Kind { Title, Heading, Paragraph, Image };
    struct Block {
        Kind kind;
        std::string text;  // collapsed white space; an image's alt text

        bool operator==(const Block&) const = default;
    };

    // Input beyond this is not read (a page is never this long).
    static constexpr std::size_t kMaxInput = 4 * 1024 * 1024;

    static std::vector<Block> blocks(std::string_view html);
};

}  // namespace ui
