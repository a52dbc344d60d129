#pragma once
// The key-press rules of the account forms. A deletion (empty replacement)
// is always accepted; these decide the rest.

#include <cstddef>
#include <string>

class TextEntryRules {
public:
    // Exactly one ASCII letter or digit.
    static bool isSingleLetterOrDigit(const std::string& replacement);
    // Only ASCII digits (a paste of several is fine).
    static bool isDigits(const std::string& replacement);
    // Letters, digits, "_" and the common CJK ideographs U+4E00 to U+9FA5.
    static bool isNameText(const std::string& replacement);
    // Characters (code points) in a text.
    static std::size_t length(const std::string& text);
};
