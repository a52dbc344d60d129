#pragma once
// An XML document parsed in one pass, in place. The document copies the input
// once into a buffer of its own, cuts that buffer into terminated texts by
// writing zero bytes over markup, and lets every element and attribute record
// point into it. Records come from blocks of 100, so a parse makes only a
// handful of allocations. Records and texts live exactly as long as the
// document; moving the document keeps them valid.
//
// Nothing is decoded: entity and character references stay as written, names
// and texts are the input's bytes. The tokenizer is forgiving (closing tags
// are not matched against their opening tags, it stops at the first tag
// without an end and keeps what it built); the only parse error is a document
// without a root element.
//
// Queries are class functions over records, so a missing element anywhere in
// a chain of lookups gives an empty answer instead of a crash.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct LiteXMLAttribute {
    const char* name { nullptr };
    const char* value { nullptr };
    LiteXMLAttribute* next { nullptr };
};

struct LiteXMLElement {
    const char* name { nullptr };
    const char* text { nullptr };  // null when the element has child elements
    LiteXMLAttribute* firstAttribute { nullptr };
    LiteXMLElement* parentElement { nullptr };
    LiteXMLElement* firstChild { nullptr };
    LiteXMLElement* currentChild { nullptr };  // the last child linked so far
    LiteXMLElement* nextSibling { nullptr };
    LiteXMLElement* previousSibling { nullptr };
};

class LiteXML {
public:
    static constexpr const char* kErrorDomain = "com.marrowfen.litexml";

    enum ErrorCode : long {
        NoError = 0,
        DataIsNil = 1,
        DecodeFailure = 2,
        UnableToAllocateMemory = 3,
        FileNotFoundInBundle = 4,
        ElementIsNil = 5,
        ElementNameIsNil = 6,
        ElementNotFound = 7,
        ElementTextIsNil = 8,
        AttributeIsNil = 9,
        AttributeNameIsNil = 10,
        AttributeNotFound = 11,
        ParameterNameIsNil = 12,
    };

    // Each parses a copy of its input. An empty input gives code 1, a
    // document without a root element code 2; the document is answered
    // either way, with what the parse kept.
    static LiteXML newLiteXMLWithXMLString(std::string_view xml, ns::ErrorOut error = nullptr);
    static LiteXML newLiteXMLWithXMLData(std::span<const std::uint8_t> bytes, ns::ErrorOut error = nullptr);
    // A file among the application's resources; "news.xml.gz" is inflated.
    // A missing file gives code 4 with its name under the file-path key.
    static LiteXML newLiteXMLWithXMLFile(std::string_view fileName, ns::ErrorOut error = nullptr);
    static LiteXML newLiteXMLWithXMLFile(std::string_view name, std::string_view extension,
                                         ns::ErrorOut error = nullptr);

    LiteXML() = default;
    LiteXML(LiteXML&&) = default;
    LiteXML& operator=(LiteXML&&) = default;
    LiteXML(const LiteXML&) = delete;
    LiteXML& operator=(const LiteXML&) = delete;

    // Replaces the document with a parse of a copy of `bytes`. Answers the
    // error code (0 on success) and always stores the error (an empty one on
    // success) when `error` is given. Documents that arrive later (a fetch)
    // are filled through this.
    long decodeData(std::span<const std::uint8_t> bytes, ns::ErrorOut error = nullptr);

    const LiteXMLElement* rootXMLElement() const { return m_rootXMLElement; }

    // Queries. Each answers the empty text (or nullptr, or nullopt) for a
    // missing record and sets the matching code in `error` when given.
    static std::string elementName(const LiteXMLElement* element, ns::ErrorOut error = nullptr);
    static std::string attributeName(const LiteXMLAttribute* attribute, ns::ErrorOut error = nullptr);
    static std::string attributeValue(const LiteXMLAttribute* attribute, ns::ErrorOut error = nullptr);
    static std::string textForElement(const LiteXMLElement* element, ns::ErrorOut error = nullptr);
    // The value of the first attribute whose name equals `name` byte for byte.
    static std::optional<std::string> valueOfAttributeNamed(std::string_view name, const LiteXMLElement* element,
                                                            ns::ErrorOut error = nullptr);
    // The first child of `parent`, in document order, named `name`.
    static const LiteXMLElement* childElementNamed(std::string_view name, const LiteXMLElement* parent,
                                                   ns::ErrorOut error = nullptr);
    // The first later sibling of `element` named `name`.
    static const LiteXMLElement* nextSiblingNamed(std::string_view name, const LiteXMLElement* element,
                                                  ns::ErrorOut error = nullptr);

    using AttributeBlock = std::function<void(const LiteXMLAttribute*, const std::string& name, const std::string& value)>;
    using ElementBlock = std::function<void(const LiteXMLElement*)>;
    static void iterateAttributesOfElement(const LiteXMLElement* element, const AttributeBlock& block);
    // Walks a dotted path of child names from `element` ("channel.item"); "*"
    // stands for every child. Calls `block` for the element reached and for
    // each later sibling that matches the last component.
    static void iterateElementsForQuery(std::string_view query, const LiteXMLElement* element,
                                        const ElementBlock& block);

    // An error of the parser's domain with the code's text as its description,
    // added to `userInfo`.
    static ns::Error errorWithCode(long code, ns::Value userInfo = ns::Value::object());
    static std::string errorTextForCode(long code);

private:
    template <typename Record>
    class RecordBlocks {
    public:
        Record* next();
    private:
        static constexpr std::size_t kRecordsPerBlock = 100;
        std::vector<std::unique_ptr<std::array<Record, kRecordsPerBlock>>> m_blocks;
        std::size_t m_used { kRecordsPerBlock };
    };

    long allocateBytesOfLength(std::size_t length, ns::ErrorOut error);
    void decodeBytes();
    char* unwrapTextCData(char* start, char* end);
    void parseAttributes(LiteXMLElement* element, char* from, char* tagEnd);
    void trimText(LiteXMLElement* element);
    LiteXMLElement* nextAvailableElement();
    char* writable(const char* text) { return m_bytes.get() + (text - m_bytes.get()); }

    LiteXMLElement* m_rootXMLElement { nullptr };
    RecordBlocks<LiteXMLElement> m_elements;
    RecordBlocks<LiteXMLAttribute> m_attributes;
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_bytesLength { 0 };
};
