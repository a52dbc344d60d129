#pragma once
// The sharing client's base-n encoder: the encoding half of BaseNEncoding
// (no decoding), with the RFC 4648 Base64 preset.

#include "social/platforms/BaseNEncoding.h"

class CVStringEncoding : private BaseNEncoding {
public:
    static CVStringEncoding rfc4648Base64StringEncoding() { return CVStringEncoding(BaseNEncoding::rfc4648Base64()); }
    static std::optional<CVStringEncoding> stringEncodingWithString(std::string_view alphabet);

    using BaseNEncoding::description;
    using BaseNEncoding::doPad;
    using BaseNEncoding::encode;
    using BaseNEncoding::encodeString;
    using BaseNEncoding::ignoreCharacters;
    using BaseNEncoding::setDoPad;
    using BaseNEncoding::setPaddingChar;

private:
    explicit CVStringEncoding(BaseNEncoding encoding) : BaseNEncoding(std::move(encoding)) {}
};
