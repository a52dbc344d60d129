#pragma once
// An event-driven XML parser over expat with the platform parser's delegate
// callbacks. It is created over a document and run later with parse().
//
// Documents are untrusted: external entities are never loaded, and a document
// that declares entities in its DTD is refused before any expansion (no
// entity bombs). Names, texts and attribute values reach the delegate as
// UTF-8.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ns {

class XMLParser : public std::enable_shared_from_this<XMLParser> {
public:
    using Attributes = std::map<std::string, std::string>;

    // Every callback is optional. The parser passes itself, so a delegate can
    // read the position or call abortParsing().
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didStartDocument(XMLParser&) {}
        virtual void didEndDocument(XMLParser&) {}
        // Without namespace processing the element name is the name as
        // written and the namespace URI and qualified name are empty; with it
        // the element name is the local name.
        virtual void didStartElement(XMLParser&, const std::string& elementName, const std::string& namespaceURI,
                                     const std::string& qualifiedName, const Attributes& attributes) {}
        virtual void didEndElement(XMLParser&, const std::string& elementName, const std::string& namespaceURI,
                                   const std::string& qualifiedName) {}
        // Only with both namespace options set.
        virtual void didStartMappingPrefix(XMLParser&, const std::string& prefix, const std::string& namespaceURI) {}
        virtual void didEndMappingPrefix(XMLParser&, const std::string& prefix) {}
        // A text may arrive in several pieces; the delegate joins them.
        virtual void foundCharacters(XMLParser&, const std::string& text) {}
        virtual void foundCDATA(XMLParser&, const Data& block) {}
        virtual void foundComment(XMLParser&, const std::string& comment) {}
        virtual void parseErrorOccurred(XMLParser&, const Error& error) {}
    };

    static std::shared_ptr<XMLParser> withData(std::string data);
    static std::shared_ptr<XMLParser> withData(const Data& data);
    // nullptr (and the read error) when the file cannot be read.
    static std::shared_ptr<XMLParser> withContentsOfFile(const std::filesystem::path& path, ErrorOut error = nullptr);

    ~XMLParser();

    // The delegate is not owned; one that is gone receives nothing.
    void setDelegate(std::weak_ptr<Delegate> delegate) { m_delegate = std::move(delegate); }
    void setShouldProcessNamespaces(bool on) { m_processNamespaces = on; }
    void setShouldReportNamespacePrefixes(bool on) { m_reportPrefixes = on; }

    // Runs over the whole document; true when it is well-formed and nothing
    // aborted. The parser stays alive until it returns, even when a callback
    // drops the last reference to it. On failure the delegate has seen parseErrorOccurred (except
    // after abortParsing) and parserError() holds the error.
    bool parse();
    // From a callback: stops at once; no further callbacks, parse() returns
    // false with kDelegateAbortedError.
    void abortParsing();

    const Error& parserError() const { return m_error; }
    // Position of the event being reported (1-based), valid during parse().
    long lineNumber() const;
    long columnNumber() const;

    static constexpr const char* kErrorDomain = "NSXMLParserErrorDomain";
    // Error codes are expat's error numbers, plus these two.
    static constexpr long kDelegateAbortedError = 512;
    static constexpr long kEntityDeclarationError = 513;

private:
    explicit XMLParser(std::string data) : m_data(std::move(data)) {}

    struct Run;
    friend struct Run;

    std::string m_data;
    std::weak_ptr<Delegate> m_delegate;
    bool m_processNamespaces { false };
    bool m_reportPrefixes { false };
    Error m_error;
    Run* m_run { nullptr };
};

}  // namespace ns
