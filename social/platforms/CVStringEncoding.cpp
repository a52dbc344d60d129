/*
 * Wraps an encoder built from a caller's alphabet, and passes on the refusal when BaseNEncoding
 * rejects that alphabet.
 */
#include "social/platforms/CVStringEncoding.h"

std::optional<CVStringEncoding> CVStringEncoding::stringEncodingWithString(std::string_view alphabet)
{
    std::optional<BaseNEncoding> encoding = BaseNEncoding::withAlphabet(alphabet);
    if (!encoding)
        return std::nullopt;
    return CVStringEncoding(std::move(*encoding));
}
