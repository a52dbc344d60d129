/*
 * Judges typed or pasted UTF-8 text for the form fields. The digit and letter tests look at bytes,
 * while the name test decodes whole code points through nextCodePoint(), which moves the position
 * only on success.
 */
#include "community/account/TextEntryRules.h"

#include <cctype>

namespace {

// Next code point of UTF-8 text, or -1 for a broken sequence.
long nextCodePoint(const std::string& text, std::size_t& at)
{
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits tell how many continuation bytes follow; a stray continuation byte
    // gives -1.
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || at + extra >= text.size())
        return -1;
    // The mask keeps the lead's payload bits: E4 B8 AD gives 4, then 0x138, then 0x4E2D.
    long code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return -1;
        code = (code << 6) | (next & 0x3F);
    }
    at += extra + 1;
    return code;
}

}  // namespace

bool TextEntryRules::isSingleLetterOrDigit(const std::string& replacement)
{
    return replacement.size() == 1 && std::isalnum(static_cast<unsigned char>(replacement[0]));
}

bool TextEntryRules::isDigits(const std::string& replacement)
{
    if (replacement.empty())
        return false;
    for (char c : replacement)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool TextEntryRules::isNameText(const std::string& replacement)
{
    if (replacement.empty())
        return false;
    for (std::size_t at = 0; at < replacement.size();) {
        long code = nextCodePoint(replacement, at);
        bool ascii = code >= 0 && code < 0x80 && (std::isalnum(static_cast<int>(code)) || code == '_');
        // A broken sequence yields -1, which fails both ranges, so the loop ends here although the
        // position did not advance.
        if (!ascii && !(code >= 0x4E00 && code <= 0x9FA5))
            return false;
    }
    return true;
}

std::size_t TextEntryRules::length(const std::string& text)
{
    std::size_t count = 0;
    // Continuation bytes are skipped, so "a中" is four bytes but counts as 2.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}
