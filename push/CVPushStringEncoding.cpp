/*
 * Builds a codec from a caller's alphabet, passing on BaseNEncoding's refusal as nullopt instead
 * of a codec.
 */
#include "push/CVPushStringEncoding.h"

std::optional<CVPushStringEncoding> CVPushStringEncoding::stringEncodingWithString(std::string_view alphabet)
{
    std::optional<BaseNEncoding> encoding = BaseNEncoding::withAlphabet(alphabet);
    if (!encoding)
        return std::nullopt;
    return CVPushStringEncoding(std::move(*encoding));
}
