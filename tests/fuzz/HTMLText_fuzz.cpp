#include "platform/uikit/HTMLText.h"

#include <cstdlib>

// Any bytes give blocks with text (an image may have none), never a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto blocks = ui::HTMLText::blocks(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& block : blocks) {
        if (block.kind != ui::HTMLText::Kind::Image && block.text.empty())
            std::abort();
    }
    return 0;
}
