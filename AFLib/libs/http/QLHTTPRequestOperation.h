#pragma once
// An HTTP request operation whose body a response serializer validates and
// turns into an object, reported to a success or a failure block.
//
// When the operation finishes, the decision runs on the concurrent queue
// "com.marrowfen.networking.http-request.processing" and the chosen block
// on completionQueue (the main queue unless set). A reply the serializer
// refuses goes to failure, with whatever object it still made (a JSON error
// body with a 404) in responseObject().

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/QLURLConnectionOperation.h"

class QLHTTPRequestOperation : public QLURLConnectionOperation {
public:
    using SuccessBlock = std::function<void(QLHTTPRequestOperation& operation, const QLResponseObject& responseObject)>;
    using FailureBlock = std::function<void(QLHTTPRequestOperation& operation, const ns::Error& error)>;

    // With the plain serializer (the raw body).
    static std::shared_ptr<QLHTTPRequestOperation> initWithRequest(net::URLRequest request);

    std::shared_ptr<QLURLConnectionOperation> copy() const override;

    std::shared_ptr<QLHTTPResponseSerializer> responseSerializer() const;
    // Drops an object and error that an earlier serializer made.
    void setResponseSerializer(std::shared_ptr<QLHTTPResponseSerializer> serializer);
    // Runs the serializer once the operation has finished without a transport
    // error; nothing before.
    QLResponseObject responseObject();
    // The serializer's error when it reported one, else the transport error.
    std::optional<ns::Error> error() const override;

    // Pausing also makes the request ask for the rest: "Range: bytes=N-"
    // with N the bytes kept, and "If-Range" with the reply's ETag.
    void pause() override;

    // The blocks hold the operation from its finish until they have run;
    // before that, an operation that nobody holds is freed, blocks and all.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);

    static constexpr std::string_view kCodingClassName = "QLHTTPRequestOperation";
    static std::shared_ptr<QLHTTPRequestOperation> initWithCoder(ns::KeyedUnarchiver& coder);
    std::string_view codingClassName() const override { return kCodingClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;

private:
    explicit QLHTTPRequestOperation(net::URLRequest request);
    // responseObject() without copying the object (a body can be large).
    std::shared_ptr<const QLResponseObject> sharedResponseObject();

    std::shared_ptr<QLHTTPResponseSerializer> m_responseSerializer;
    // Made once, on the first ask after the finish; shared with the block
    // that receives it.
    std::shared_ptr<const QLResponseObject> m_responseObject;
    std::optional<ns::Error> m_responseSerializationError;
};
