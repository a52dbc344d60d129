#pragma once
// What a text input offers the keyboard: typed text goes in at the end, the
// delete key takes the last character. A "\n" is the return key. The tests'
// typing helper (and later the desktop front-end) drives the first
// responder through this.

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

// A range of text in UTF-16 units, as the platform counts.
struct TextRange {
    std::size_t location { 0 };
    std::size_t length { 0 };

    bool operator==(const TextRange&) const = default;
};

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Join, Next, Route, Search, Send, Done };

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;
    virtual bool hasText() const = 0;

    // Editing helpers for the inputs.
    static TextRange rangeOfLastCharacter(std::string_view text);
    static std::string replacing(std::string_view text, TextRange range, std::string_view replacement);
};

}  // namespace ui
