#include "platform/net/InputStream.h"

#include <algorithm>
#include <cstring>

namespace net {

namespace {

class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(ns::Data data) : m_data(std::move(data)) {}

    long read(std::uint8_t* buffer, std::size_t maxLength) override
    {
        std::size_t count = std::min(maxLength, m_data.size() - m_offset);
        if (count == 0)
            return 0;  // empty data has no storage to copy from
        std::memcpy(buffer, m_data.data() + m_offset, count);
        m_offset += count;
        return static_cast<long>(count);
    }
    bool hasBytesAvailable() const override { return m_offset < m_data.size(); }

private:
    ns::Data m_data;
    std::size_t m_offset { 0 };
};

}  // namespace

std::shared_ptr<InputStream> InputStream::withData(ns::Data data)
{
    return std::make_shared<DataInputStream>(std::move(data));
}

}  // namespace net
