// A reply body in the charset its header names (first byte: which): what is
// read is valid UTF-8, UTF-8 reads as itself, and the text writes back in the
// charset without a crash.
#include "platform/net/TextEncoding.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <iterator>
#include <string_view>

BRENMOOR_FUZZ_TARGET(TextDecode)
{
    static const char* const kCharsets[] = { "utf-8", "us-ascii", "iso-8859-1", "utf-16", "utf-16le", "gbk", "gb2312",
        "gb18030", "big5", "x-unknown" };
    if (size == 0)
        return 0;
    std::string_view name = kCharsets[data[0] % std::size(kCharsets)];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<net::TextEncoding::Code> code = net::TextEncoding::fromIANACharsetName(name);
    if (!code)
        return 0;
    std::optional<std::string> text = net::TextEncoding::decode(bytes, *code);
    if (!text)
        return 0;
    fuzzsupport::mustSerialise(ns::Value(*text));
    if (*code == net::TextEncoding::UTF8 && *text != bytes)
        std::abort();
    (void)net::TextEncoding::encode(*text, *code);
    return 0;
}
