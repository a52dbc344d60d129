#pragma once
// What a request serializer does: give a request its default headers and
// put parameters into its URL or body.

#include "platform/foundation/Coding.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ValueFwd.h"
#include "platform/net/URLRequest.h"

class QLURLRequestSerialization : public ns::Coding {
public:
    // Errors of building requests and multipart bodies.
    static constexpr const char* kErrorDomain = "com.marrowfen.error.serialization.request";

    // A copy of the request carrying the headers and the parameters (null:
    // none). Failures to encode a body are reported through `error`; the
    // request comes back regardless.
    virtual net::URLRequest requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                        ns::ErrorOut error) const = 0;
};
