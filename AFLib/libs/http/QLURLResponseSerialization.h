#pragma once
// What a response serializer does: decide whether a finished reply is
// acceptable and turn its body into an object.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <optional>
#include <variant>

namespace net {
class HTTPURLResponse;
}
namespace ns {
class XMLParser;
}

// The objects serializers make: none, the raw body, a JSON or property-list
// value, an XML parser not yet run, an image.
using QLResponseObject = std::variant<std::monostate, ns::Data, ns::Value, std::shared_ptr<ns::XMLParser>, cg::Image>;

// An error slot: nullptr when the caller wants no error; otherwise what it
// holds is the error so far and receives the outcome.
using QLErrorSlot = std::optional<ns::Error>*;

class QLURLResponseSerialization : public ns::Coding {
public:
    // `response` may be missing; `data` is the body (empty when there is none).
    virtual QLResponseObject responseObjectForResponse(const net::HTTPURLResponse* response, const ns::Data& data,
                                                       QLErrorSlot error) const = 0;
    // The same for a body the caller gives up: a serializer whose object is
    // the body itself moves the bytes there instead of copying them; any
    // other leaves `data` as it is.
    virtual QLResponseObject responseObjectTakingData(const net::HTTPURLResponse* response, ns::Data&& data,
                                                      QLErrorSlot error) const
    {
        return responseObjectForResponse(response, data, error);
    }
};
