/*
 * Parses XML in place into a tree of linked elements and attributes, then answers lookups on that
 * tree. The factories copy the input into one zero-terminated buffer, and a single pass over it
 * writes zeros where names, values and texts end. The records only point into that buffer, so they
 * are valid no longer than the document that owns it. The lookups return string copies or element
 * pointers and report a failure through the optional error.
 */
#include "AFLib/libs/xml/LiteXML.h"

#include "AFLib/libs/xml/LiteXML_Compression.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"

#include <cstring>
#include <filesystem>
#include <new>

namespace {

constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// Every search below is bounded by `end`, the buffer's terminator, so an
// unterminated comment, section, tag or value can never lead a scan past it.
bool startsWith(const char* p, const char* end, std::string_view literal)
{
    // The length is compared first, so memcmp never reads beyond the end.
    return static_cast<std::size_t>(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0;
}

char* findChar(char* from, char* end, char c)
{
    // The start may equal the end, as after a comment that closes the input; that counts as not
    // found.
    return from < end ? static_cast<char*>(std::memchr(from, c, end - from)) : nullptr;
}

char* findText(char* from, char* end, std::string_view literal)
{
    if (from >= end)
        return nullptr;
    std::string_view haystack(from, end - from);
    std::size_t at = haystack.find(literal);
    return at == std::string_view::npos ? nullptr : from + at;
}

bool isSpace(char c)
{
    // Unlike std::isspace this ignores the locale and accepts negative char values, such as the
    // bytes of UTF-8 text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tab and carriage return end a name too, so "<item\tid='1'>" and CRLF
// documents keep their element names.
bool endsName(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
}

// The tag's end: the next "<" or ">", passing over CDATA sections so that a
// ">" inside one (in an attribute value) does not end the tag.
char* findTagEnd(char* from, char* end)
{
    for (char* p = from; p < end; ++p) {
        if (*p == '>')
            return p;
        if (*p != '<')
            continue;
        if (!startsWith(p, end, kCDataOpen))
            return p;
        char* close = findText(p + kCDataOpen.size(), end, kCDataClose);
        if (!close)
            return nullptr;
        // Stops on the marker's last character because the loop's own increment steps past it.
        p = close + kCDataClose.size() - 1;
    }
    return nullptr;
}

// Removes every CDATA marker from a terminated value, shifting the rest left.
void removeCDataMarkers(char* value)
{
    // Works in place because the write position never overtakes the read position:
    // "a<![CDATA[b]]>c" becomes "abc".
    char* out = value;
    for (const char* in = value; *in;) {
        if (std::strncmp(in, kCDataOpen.data(), kCDataOpen.size()) == 0)
            in += kCDataOpen.size();
        else if (std::strncmp(in, kCDataClose.data(), kCDataClose.size()) == 0)
            in += kCDataClose.size();
        else
            *out++ = *in++;
    }
    *out = 0;
}

// Record fields may be null, and a std::string must not be built from a null pointer.
std::string text(const char* p) { return p ? std::string(p) : std::string(); }

}  // namespace

// Hands out the next free record. A full block is followed by a new one instead of being enlarged,
// so the pointers that link earlier records stay valid.
template <typename Record>
Record* LiteXML::RecordBlocks<Record>::next()
{
    if (m_used == kRecordsPerBlock) {
        m_blocks.push_back(std::make_unique<std::array<Record, kRecordsPerBlock>>());
        m_used = 0;
    }
    return &(*m_blocks.back())[m_used++];
}

LiteXML LiteXML::newLiteXMLWithXMLString(std::string_view xml, ns::ErrorOut error)
{
    return newLiteXMLWithXMLData({ reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size() }, error);
}

LiteXML LiteXML::newLiteXMLWithXMLData(std::span<const std::uint8_t> bytes, ns::ErrorOut error)
{
    LiteXML document;
    ns::Error result;
    // The caller's error is written only on failure; the document is returned either way, without
    // a root element if decoding failed.
    if (document.decodeData(bytes, &result) != NoError)
        ns::setError(error, std::move(result));
    return document;
}

LiteXML LiteXML::newLiteXMLWithXMLFile(std::string_view fileName, ns::ErrorOut error)
{
    std::filesystem::path path(fileName);
    // The extension is copied before replace_extension() strips it from the path: "menu.xml" is
    // passed on as "menu" and "xml".
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return newLiteXMLWithXMLFile(path.replace_extension().string(), extension, error);
}

LiteXML LiteXML::newLiteXMLWithXMLFile(std::string_view name, std::string_view extension, ns::ErrorOut error)
{
    LiteXML document;
    std::optional<std::filesystem::path> path = ns::Bundle::main().pathForResource(name, extension);
    std::optional<ns::Data> bytes;
    if (path)
        bytes = LiteXML_Compression::dataWithUncompressedContentsOfFile(path->string());
    // Reached both when the bundle has no such resource and when its contents could not be read,
    // so both give the same error code.
    if (!bytes) {
        std::string fileName(name);
        if (!extension.empty())
            fileName += "." + std::string(extension);
        ns::setError(error, errorWithCode(FileNotFoundInBundle, { { ns::Error::kFilePathKey, fileName } }));
        return document;
    }
    ns::Error result;
    if (document.decodeData(*bytes, &result) != NoError)
        ns::setError(error, std::move(result));
    return document;
}

// Drops any earlier tree, copies the bytes and parses the copy. Input without a single element
// counts as a decode failure, while input that breaks off later still succeeds with the elements
// read so far. Unlike the factories, this also overwrites the error on success, with an empty one.
long LiteXML::decodeData(std::span<const std::uint8_t> bytes, ns::ErrorOut error)
{
    *this = LiteXML();
    long code = allocateBytesOfLength(bytes.size(), error);
    if (code == NoError) {
        std::memcpy(m_bytes.get(), bytes.data(), bytes.size());
        m_bytes[bytes.size()] = 0;
        decodeBytes();
        if (!m_rootXMLElement)
            code = DecodeFailure;
    }
    if (error)
        *error = code == NoError ? ns::Error() : errorWithCode(code);
    return code;
}

long LiteXML::allocateBytesOfLength(std::size_t length, ns::ErrorOut error)
{
    m_bytesLength = length;
    // One byte more than the input leaves room for the terminator. The nothrow form answers null,
    // which becomes an error code instead of an exception.
    m_bytes.reset(new (std::nothrow) char[length + 1]);
    if (!m_bytes)
        return UnableToAllocateMemory;
    m_bytes[0] = 0;
    // Empty input still gets a valid, terminated buffer but is reported as missing data, so it is
    // never parsed.
    return length == 0 ? DataIsNil : NoError;
}

// Walks from tag to tag, with parent as the innermost open element. For "<a x='1'>hi</a>" the
// first tag creates "a", reads x and points its text at "hi"; the closing tag's "<" is then
// overwritten with zero, which ends that text, and "a" is trimmed and closed.
void LiteXML::decodeBytes()
{
    // The input ends at its first zero byte, as C text does; the buffer's own
    // terminator is the last stop.
    char* const end = m_bytes.get() + strnlen(m_bytes.get(), m_bytesLength);
    LiteXMLElement* parent = nullptr;
    char* tagStart = findChar(m_bytes.get(), end, '<');
    while (tagStart) {
        // A comment is skipped but not cut out: inside a text it stays part
        // of the text.
        if (startsWith(tagStart, end, "<!--")) {
            // A comment without an end stops the parse and keeps the tree built so far.
            char* close = findText(tagStart + 4, end, "-->");
            tagStart = close ? findChar(close + 3, end, '<') : nullptr;
            continue;
        }
        if (startsWith(tagStart, end, kCDataOpen)) {
            // The open element's text pointer already lies at or before the section, so the
            // unwrapped content simply becomes part of that text.
            tagStart = unwrapTextCData(tagStart, end);
            continue;
        }
        char* tagEnd = findTagEnd(tagStart + 1, end);
        if (!tagEnd)
            return;
        // Both characters are read before the zeros go in: in "<>" the character after "<" is the
        // tag's end itself.
        const char kind = tagStart[1];
        const bool selfClosing = tagEnd[-1] == '/';
        *tagEnd = 0;
        *tagStart = 0;  // ends the text of the element before
        char* next = tagEnd + 1;

        // Declarations and processing instructions create no element, but the zero written over
        // their "<" still ends the text before them.
        if (kind == '!' || kind == '?') {
            tagStart = findChar(next, end, '<');
            continue;
        }
        if (kind == '/') {
            // Closing tags are not compared with the open element.
            if (parent) {
                // Trimming waits for the closing tag because only now is the text terminated. An
                // element that is never closed keeps its surrounding blanks.
                trimText(parent);
                parent = parent->parentElement;
            }
            tagStart = findChar(next, end, '<');
            continue;
        }

        // An element met while none is open is linked to nothing, so of several top-level elements
        // only the first, the root, can be reached from the tree.
        LiteXMLElement* element = nextAvailableElement();
        element->name = tagStart + 1;
        if (parent) {
            // currentChild is the last child added, so appending needs no walk along the siblings.
            if (parent->currentChild) {
                parent->currentChild->nextSibling = element;
                element->previousSibling = parent->currentChild;
            } else {
                parent->firstChild = element;
            }
            parent->currentChild = element;
            parent->text = nullptr;  // an element with child elements has no text
            element->parentElement = parent;
        }
        // Cuts the name at its first separator: "item id='1'" gives the name "item" and leaves
        // "id='1'" to the attribute parser. In "b/" the slash is cut off the same way. Without a
        // separator, the zero at the tag's end closes the name.
        for (char* p = tagStart + 1; p < tagEnd; ++p) {
            if (endsName(*p)) {
                *p = 0;
                parseAttributes(element, p + 1, tagEnd);
                break;
            }
        }
        // A self-closing element never becomes the parent, so the next tag is attached beside it.
        // Otherwise the text starts right after the tag, and its end is written when the next tag
        // is met.
        if (!selfClosing) {
            parent = element;
            if (*next != '>')
                element->text = next;
        }
        tagStart = findChar(next, end, '<');
    }
}

// Unwraps a CDATA section met in text: its content moves over the opening
// marker, the rest of the text up to the next tag follows it, and the 12
// freed bytes before that tag become blanks that the closing tag's trimming
// removes. Answers the next tag start, or nullptr when the section has no end.
char* LiteXML::unwrapTextCData(char* start, char* end)
{
    // The null answer ends the loop in decodeBytes, leaving the rest of the input unparsed.
    char* close = findText(start + kCDataOpen.size(), end, kCDataClose);
    if (!close)
        return nullptr;
    char* textEnd = close + kCDataClose.size();
    // Later sections in the same text are stepped over with their markers intact. The first of
    // them is then the "<" returned below, which brings decodeBytes back here to unwrap it.
    while ((textEnd = findChar(textEnd, end, '<')) && startsWith(textEnd, end, kCDataOpen)) {
        char* further = findText(textEnd + kCDataOpen.size(), end, kCDataClose);
        if (!further) {
            textEnd = nullptr;
            break;
        }
        textEnd = further + kCDataClose.size();
    }
    if (!textEnd)
        textEnd = end;
    // With "<![CDATA[ab]]>cd</a>", "ab" moves to offset 0 and "cd" to offset 2, blanks fill
    // offsets 4 to 15, and "</a>" stays at 16. The source and target can overlap, hence memmove.
    constexpr std::size_t kMarkers = kCDataOpen.size() + kCDataClose.size();
    char* content = start + kCDataOpen.size();
    std::memmove(start, content, close - content);
    char* rest = close + kCDataClose.size();
    std::memmove(close - kCDataOpen.size(), rest, textEnd - rest);
    std::memset(textEnd - kMarkers, ' ', kMarkers);
    // The search starts behind the moved content, so a "<" that was inside the section is not
    // mistaken for a tag.
    return findChar(close - kCDataOpen.size(), end, '<');
}

// Reads the attributes one character at a time, ending each name and value with a zero in the
// buffer. For "id='7'", "=" ends the name, the first quote starts the value and the matching quote
// ends it and creates the record. A value whose quote never closes therefore adds no attribute.
void LiteXML::parseAttributes(LiteXMLElement* element, char* from, char* tagEnd)
{
    enum class State { NameStart, NameEnd, ValueStart, ValueEnd, CDataEnd };
    State state = State::NameStart;
    char* name = nullptr;
    char* value = nullptr;
    char quote = 0;
    LiteXMLAttribute* previous = nullptr;
    for (char* p = from; p < tagEnd; ++p) {
        switch (state) {
        case State::NameStart:
            if (!isSpace(*p)) {
                name = p;
                state = State::NameEnd;
            }
            break;
        case State::NameEnd:
            if (isSpace(*p) || *p == '=') {
                *p = 0;
                state = State::ValueStart;
            }
            break;
        case State::ValueStart:
            if (*p == '"' || *p == '\'') {
                // Only the same quote character ends the value, so the other kind may appear
                // inside it.
                quote = *p;
                value = p + 1;
                state = State::ValueEnd;
            }
            break;
        case State::ValueEnd:
            if (startsWith(p, tagEnd, kCDataOpen)) {
                // The loop's increment supplies the last step past the marker. Until the section
                // closes, quotes in it are plain content.
                p += kCDataOpen.size() - 1;
                state = State::CDataEnd;
            } else if (*p == quote) {
                *p = 0;
                // Needs the terminator just written. It only changes characters before that point,
                // so the scan can go on from p.
                removeCDataMarkers(value);
                LiteXMLAttribute* attribute = m_attributes.next();
                attribute->name = name;
                attribute->value = value;
                // Linking behind the previous record keeps the attributes in document order.
                if (previous)
                    previous->next = attribute;
                else
                    element->firstAttribute = attribute;
                previous = attribute;
                state = State::NameStart;
            }
            break;
        case State::CDataEnd:
            if (startsWith(p, tagEnd, kCDataClose)) {
                p += kCDataClose.size() - 1;
                state = State::ValueEnd;
            }
            break;
        }
    }
}

// Trims leading blanks by moving the pointer and trailing ones by writing zeros over them, so "
// hi \n" becomes "hi". Text made only of blanks ends up empty, not null.
void LiteXML::trimText(LiteXMLElement* element)
{
    if (!element->text)
        return;
    const char* start = element->text;
    while (isSpace(*start))
        ++start;
    element->text = start;
    char* text = writable(start);
    for (std::size_t i = std::strlen(text); i > 1 && isSpace(text[i - 1]); --i)
        text[i - 1] = 0;
}

LiteXMLElement* LiteXML::nextAvailableElement()
{
    LiteXMLElement* element = m_elements.next();
    // The first element handed out becomes the root, which decodeData later checks to tell whether
    // anything was parsed.
    if (!m_rootXMLElement)
        m_rootXMLElement = element;
    return element;
}

std::string LiteXML::elementName(const LiteXMLElement* element, ns::ErrorOut error)
{
    if (!element) {
        ns::setError(error, errorWithCode(ElementIsNil));
        return {};
    }
    // A tag such as "<>" yields an element with an empty name; the error is set and the empty
    // string is still returned.
    if (!element->name || !*element->name)
        ns::setError(error, errorWithCode(ElementNameIsNil));
    return text(element->name);
}

std::string LiteXML::attributeName(const LiteXMLAttribute* attribute, ns::ErrorOut error)
{
    if (!attribute) {
        ns::setError(error, errorWithCode(AttributeIsNil));
        return {};
    }
    if (!attribute->name)
        ns::setError(error, errorWithCode(AttributeNameIsNil));
    return text(attribute->name);
}

std::string LiteXML::attributeValue(const LiteXMLAttribute* attribute, ns::ErrorOut error)
{
    if (!attribute) {
        ns::setError(error, errorWithCode(AttributeIsNil));
        return {};
    }
    // An empty value, as in a='', is valid and sets no error, unlike an empty element name or
    // text.
    return text(attribute->value);
}

std::string LiteXML::textForElement(const LiteXMLElement* element, ns::ErrorOut error)
{
    if (!element) {
        ns::setError(error, errorWithCode(ElementIsNil));
        return {};
    }
    // Elements with child elements also end here, because decodeBytes clears their text when it
    // attaches the first child.
    if (!element->text || !*element->text)
        ns::setError(error, errorWithCode(ElementTextIsNil));
    return text(element->text);
}

std::optional<std::string> LiteXML::valueOfAttributeNamed(std::string_view name, const LiteXMLElement* element,
                                                          ns::ErrorOut error)
{
    if (!element) {
        ns::setError(error, errorWithCode(ElementIsNil));
        return std::nullopt;
    }
    // The comparison is case-sensitive and the first of several equal names wins. An attribute
    // that is present but empty gives an empty string, while an absent one gives no value.
    for (const LiteXMLAttribute* a = element->firstAttribute; a; a = a->next) {
        if (a->name && name == a->name)
            return text(a->value);
    }
    ns::setError(error, errorWithCode(AttributeNotFound));
    return std::nullopt;
}

// Looks at direct children only, in document order, and answers the first match.
const LiteXMLElement* LiteXML::childElementNamed(std::string_view name, const LiteXMLElement* parent,
                                                 ns::ErrorOut error)
{
    if (!parent) {
        ns::setError(error, errorWithCode(ElementIsNil));
        return nullptr;
    }
    for (const LiteXMLElement* child = parent->firstChild; child; child = child->nextSibling) {
        if (child->name && name == child->name)
            return child;
    }
    ns::setError(error, errorWithCode(ElementNotFound));
    return nullptr;
}

// Starts behind the given element, so passing each answer back in visits all following siblings of
// that name.
const LiteXMLElement* LiteXML::nextSiblingNamed(std::string_view name, const LiteXMLElement* element,
                                                ns::ErrorOut error)
{
    if (!element) {
        ns::setError(error, errorWithCode(ElementIsNil));
        return nullptr;
    }
    for (const LiteXMLElement* sibling = element->nextSibling; sibling; sibling = sibling->nextSibling) {
        if (sibling->name && name == sibling->name)
            return sibling;
    }
    ns::setError(error, errorWithCode(ElementNotFound));
    return nullptr;
}

void LiteXML::iterateAttributesOfElement(const LiteXMLElement* element, const AttributeBlock& block)
{
    // A null element simply has no attributes to visit. The block gets copies of the strings along
    // with the record.
    for (const LiteXMLAttribute* a = element ? element->firstAttribute : nullptr; a; a = a->next)
        block(a, text(a->name), text(a->value));
}

// Follows a dotted path of child names down from the element. "a.b" takes the first child "a",
// then its first child "b", and calls the block for that "b" and each later sibling "b". Only the
// last name matches several elements; an earlier step does so only as "*".
void LiteXML::iterateElementsForQuery(std::string_view query, const LiteXMLElement* element,
                                      const ElementBlock& block)
{
    std::vector<std::string> components = ns::split(query, ".");
    for (std::size_t i = 0; element && i < components.size(); ++i) {
        if (components[i] != "*") {
            element = childElementNamed(components[i], element);
            continue;
        }
        element = element->firstChild;
        if (i + 1 < components.size()) {
            // A "*" before the end tries every child with the remaining path: "*.b" runs the query
            // "b" on each of them, and children without a match add nothing.
            std::string rest = ns::join(std::vector<std::string>(components.begin() + i + 1, components.end()), ".");
            for (; element; element = element->nextSibling)
                iterateElementsForQuery(rest, element, block);
            return;
        }
    }
    // A name that was not found, or "*" on an element without children, ends the query without a
    // call.
    if (!element)
        return;
    // The element reached already matches the last component, so only its later siblings need the
    // check; a final "*" accepts them all.
    const std::string& last = components.back();
    block(element);
    for (const LiteXMLElement* e = element->nextSibling; e; e = e->nextSibling) {
        if (last == "*" || (e->name && last == e->name))
            block(e);
    }
}

// Keeps the caller's entries, such as the file path, and adds the description for the code.
// Anything that is not an object is replaced by an empty one first, so the description can be
// stored by key.
ns::Error LiteXML::errorWithCode(long code, ns::Value userInfo)
{
    if (!userInfo.is_object())
        userInfo = ns::Value::object();
    userInfo[ns::Error::kDescriptionKey] = errorTextForCode(code);
    return ns::Error(kErrorDomain, code, std::move(userInfo));
}

std::string LiteXML::errorTextForCode(long code)
{
    switch (code) {
    case DataIsNil: return "Data is nil";
    case DecodeFailure: return "Decode failure";
    case UnableToAllocateMemory: return "Unable to allocate memory";
    case FileNotFoundInBundle: return "File not found in bundle";
    case ElementIsNil: return "Element is nil";
    case ElementNameIsNil: return "Element name is nil";
    case ElementNotFound: return "Element not found";
    case ElementTextIsNil: return "Element text is nil";
    case AttributeIsNil: return "Attribute is nil";
    case AttributeNameIsNil: return "Attribute name is nil";
    case AttributeNotFound: return "Attribute not found";
    case ParameterNameIsNil: return "Parameter name is nil";
    // Codes without a text of their own still give a readable description.
    default: return "No Error Description!";
    }
}
