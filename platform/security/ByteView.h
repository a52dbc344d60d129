#pragma once
// A read-only view of bytes that text and data both convert to, so that the
// security functions take one parameter type for either. It does not own the
// bytes: use it for arguments, never store it.

#include "platform/foundation/Data.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sec {

class ByteView {
public:
    ByteView(const char* text) : ByteView(std::string_view(text ? text : "")) {}
    ByteView(std::string_view text)
        : m_data(reinterpret_cast<const std::uint8_t*>(text.data())), m_size(text.size()) {}
    ByteView(const std::string& text) : ByteView(std::string_view(text)) {}
    ByteView(std::span<const std::uint8_t> bytes) : m_data(bytes.data()), m_size(bytes.size()) {}
    ByteView(const ns::Data& bytes) : m_data(bytes.data()), m_size(bytes.size()) {}

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    const std::uint8_t* m_data { nullptr };
    std::size_t m_size { 0 };
};

}  // namespace sec
