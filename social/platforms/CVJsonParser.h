#pragma once
// Reads JSON text into values (see CVJsonBase). The reader works on the UTF-8
// bytes and stops at the first zero byte, so a text followed by zero padding
// reads as the text alone.
//
// Failures give nullopt with the causes in errorTrace(), innermost first:
// 2 bad number, 3 unexpected character, 4 a scalar where a container is
// wanted, 5 unescaped control character, 6 bad \u escape or invalid UTF-8,
// 7 nested deeper than maxDepth(), 8 illegal escape, 9 trailing comma,
// 10 text after the value, 11 end of input, 12 no input.
//
// Nesting is kept on the heap, so no input can exhaust the stack, also with
// the depth check switched off.

#include "social/platforms/CVJsonBase.h"

#include <optional>
#include <string_view>

class CVJsonParser : public CVJsonBase {
public:
    // A dictionary or an array.
    std::optional<CVJsonValue> objectWithString(std::optional<std::string_view> text);
    // Any JSON value, a bare number or text included.
    std::optional<CVJsonValue> fragmentWithString(std::optional<std::string_view> text);

private:
    struct Frame;

    bool scanValue(CVJsonValue& out);
    bool scanScalar(CVJsonValue& out);
    bool scanRestOfLiteral(std::string_view rest, const char* error);
    bool scanRestOfString(std::string& out);
    bool scanUnicodeChar(char32_t& out);
    bool scanHexQuad(char32_t& out);
    bool scanNumber(CVJsonValue& out);
    void skipWhitespace();
    bool atEnd() const { return m_c == m_end; }
    char peek() const { return m_c == m_end ? '\0' : *m_c; }

    const char* m_c { nullptr };
    const char* m_end { nullptr };
};
