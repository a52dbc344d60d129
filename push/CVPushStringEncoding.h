/*
 * Wraps ready-made BaseNEncoding codecs in the push client's own type. Each factory takes a codec
 * from the base class and moves it through the private constructor, so the coding itself stays in
 * BaseNEncoding.
 */
#pragma once
// The push client's base-n codec: BaseNEncoding with its decoder and presets.

#include "social/platforms/BaseNEncoding.h"

class CVPushStringEncoding : public BaseNEncoding {
public:
    // Can fail, unlike the presets below, because the alphabet is the caller's; test the result
    // before using it.
    static std::optional<CVPushStringEncoding> stringEncodingWithString(std::string_view alphabet);
    static CVPushStringEncoding binaryStringEncoding() { return CVPushStringEncoding(BaseNEncoding::binary()); }
    static CVPushStringEncoding hexStringEncoding() { return CVPushStringEncoding(BaseNEncoding::hex()); }
    static CVPushStringEncoding rfc4648Base32StringEncoding() { return CVPushStringEncoding(BaseNEncoding::rfc4648Base32()); }
    static CVPushStringEncoding rfc4648Base32HexStringEncoding() { return CVPushStringEncoding(BaseNEncoding::rfc4648Base32Hex()); }
    static CVPushStringEncoding crockfordBase32StringEncoding() { return CVPushStringEncoding(BaseNEncoding::crockfordBase32()); }
    static CVPushStringEncoding rfc4648Base64StringEncoding() { return CVPushStringEncoding(BaseNEncoding::rfc4648Base64()); }
    static CVPushStringEncoding rfc4648Base64WebsafeStringEncoding()
    {
        return CVPushStringEncoding(BaseNEncoding::rfc4648Base64Websafe());
    }

private:
    // Private, so outside code starts from a factory. The class adds no fields, so the base part
    // is its whole state.
    explicit CVPushStringEncoding(BaseNEncoding encoding) : BaseNEncoding(std::move(encoding)) {}
};
