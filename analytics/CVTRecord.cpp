#include "analytics/CVTRecord.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>

using apache::thrift::TException;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

std::optional<std::string> CVTRecord::toBinary(std::string* error) const
{
    try {
        auto buffer = std::make_shared<TMemoryBuffer>();
        TBinaryProtocol protocol(buffer);
        write(protocol);
        return buffer->getBufferAsString();
    } catch (const TException& exception) {
        if (error)
            *error = exception.what();
        return std::nullopt;
    }
}

bool CVTRecord::fromBinary(std::string_view bytes, std::string* error)
{
    try {
        // The buffer only reads from the bytes; it never writes to them.
        auto buffer = std::make_shared<TMemoryBuffer>(
            reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data())), static_cast<std::uint32_t>(bytes.size()),
            TMemoryBuffer::OBSERVE);
        // No string or container can be longer than the input: refusing larger
        // claims up front keeps a hostile length from allocating gigabytes.
        const auto limit = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
        TBinaryProtocol protocol(buffer, limit, limit, true, true);
        buffer->updateKnownMessageSize(static_cast<long>(bytes.size()));
        read(protocol);
        return true;
    } catch (const TException& exception) {
        if (error)
            *error = exception.what();
        return false;
    }
}
