/*
 * Feeds a stored document to expat piece by piece and turns its C callbacks into delegate calls.
 * parse() puts a Run on its stack, hands its address to expat as user data and publishes it in
 * m_run, which is how abortParsing() and the position getters reach the live parser. Callbacks
 * during the parse go through Run::deliver(), which falls silent once the run has stopped. The
 * flags set on the way decide afterwards which error is reported, and m_run is cleared before
 * expat is freed.
 */
#include "platform/foundation/XMLParser.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Value.h"

#include <expat.h>

#include <algorithm>

namespace ns {

namespace {

// Joins namespace URI, local name and prefix in expat's names; it cannot
// occur in XML names or URIs.
constexpr char kSeparator = '\x1F';
// Documents are fed in pieces, so no length limit of expat's int applies.
constexpr std::size_t kChunkSize = 16 * 1024;

// Without namespace processing only local is filled; with it, a name in no namespace has an empty
// uri and equal local and qualified names.
struct Name {
    std::string local, uri, qualified;
};

}  // namespace

struct XMLParser::Run {
    Run(XMLParser& owner, std::shared_ptr<Delegate> delegate, XML_Parser expat)
        : owner(owner), delegate(std::move(delegate)), expat(expat) {}

    XMLParser& owner;
    // A strong reference for the length of the parse, so a delegate released by its owner inside a
    // callback stays alive until parse() returns.
    std::shared_ptr<Delegate> delegate;
    XML_Parser expat;
    bool stopped { false };
    bool aborted { false };
    bool refusedEntities { false };
    bool delegateThrew { false };
    bool inCDATA { false };
    std::string cdata;

    // Calls the delegate unless the run stopped.
    template <typename F>
    void deliver(F&& call)
    {
        // expat may still make a few callbacks after XML_StopParser, so the flag is what keeps
        // them from the delegate.
        if (!stopped)
            invoke(call);
    }

    // A throwing delegate stops the run: an exception must not unwind
    // through expat's C frames.
    template <typename F>
    void invoke(F&& call)
    {
        // With no delegate the document is still parsed and parse() still gives its verdict.
        if (!delegate)
            return;
        try {
            call(*delegate);
        } catch (...) {
            delegateThrew = true;
            stop();
        }
    }

    void stop()
    {
        stopped = true;
        // XML_FALSE makes the stop final: XML_Parse returns an error status instead of a suspended
        // one that could be resumed.
        XML_StopParser(expat, XML_FALSE);
    }

    Name split(const XML_Char* raw) const
    {
        std::string_view name(raw);
        if (!owner.m_processNamespaces)
            return { std::string(name), {}, {} };
        // With triplets on, expat gives URI, local name and prefix in that order: "urn:a", "item",
        // "p" become local "item", uri "urn:a" and qualified "p:item". The third part is absent
        // for an unprefixed name, and a name in no namespace has no separator.
        auto first = name.find(kSeparator);
        if (first == std::string_view::npos)
            return { std::string(name), {}, std::string(name) };
        std::string_view rest = name.substr(first + 1);
        auto second = rest.find(kSeparator);
        std::string local(rest.substr(0, second));
        std::string qualified = second == std::string_view::npos ? local : std::string(rest.substr(second + 1)) + ":" + local;
        return { local, std::string(name.substr(0, first)), qualified };
    }

    static Run& of(void* userData) { return *static_cast<Run*>(userData); }

    static void onStartElement(void* userData, const XML_Char* rawName, const XML_Char** attributes)
    {
        Run& run = of(userData);
        run.deliver([&](Delegate& d) {
            Attributes map;
            // expat's array alternates names and values and ends with a null name. Keys are
            // qualified names, so "id" and "p:id" remain separate entries.
            for (int i = 0; attributes[i]; i += 2) {
                std::string key = run.owner.m_processNamespaces ? run.split(attributes[i]).qualified : attributes[i];
                map.emplace(std::move(key), attributes[i + 1]);
            }
            Name name = run.split(rawName);
            d.didStartElement(run.owner, name.local, name.uri, name.qualified, map);
        });
    }

    static void onEndElement(void* userData, const XML_Char* rawName)
    {
        Run& run = of(userData);
        run.deliver([&](Delegate& d) {
            Name name = run.split(rawName);
            d.didEndElement(run.owner, name.local, name.uri, name.qualified);
        });
    }

    static void onCharacters(void* userData, const XML_Char* text, int length)
    {
        Run& run = of(userData);
        // expat reports CDATA text through this same handler, possibly in pieces; it is gathered
        // here so that the delegate gets one block from onEndCDATA.
        if (run.inCDATA) {
            run.cdata.append(text, static_cast<std::size_t>(length));
            return;
        }
        run.deliver([&](Delegate& d) { d.foundCharacters(run.owner, std::string(text, static_cast<std::size_t>(length))); });
    }

    static void onStartCDATA(void* userData)
    {
        Run& run = of(userData);
        run.inCDATA = true;
        run.cdata.clear();
    }

    static void onEndCDATA(void* userData)
    {
        Run& run = of(userData);
        run.inCDATA = false;
        run.deliver([&](Delegate& d) { d.foundCDATA(run.owner, Data(run.cdata.begin(), run.cdata.end())); });
    }

    static void onComment(void* userData, const XML_Char* text)
    {
        Run& run = of(userData);
        run.deliver([&](Delegate& d) { d.foundComment(run.owner, text); });
    }

    static void onStartNamespace(void* userData, const XML_Char* prefix, const XML_Char* uri)
    {
        Run& run = of(userData);
        // The handler fires only on a parser made with XML_ParserCreateNS, so testing
        // m_reportPrefixes alone is enough. expat passes a null prefix for the default namespace
        // and a null URI where xmlns="" undoes it; both reach the delegate as empty strings.
        if (run.owner.m_reportPrefixes)
            run.deliver([&](Delegate& d) { d.didStartMappingPrefix(run.owner, prefix ? prefix : "", uri ? uri : ""); });
    }

    static void onEndNamespace(void* userData, const XML_Char* prefix)
    {
        Run& run = of(userData);
        if (run.owner.m_reportPrefixes)
            run.deliver([&](Delegate& d) { d.didEndMappingPrefix(run.owner, prefix ? prefix : ""); });
    }

    // Any entity declaration ends the parse before the entity can be used.
    static void onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*)
    {
        Run& run = of(userData);
        // Internal, external and parameter entities all arrive here. Built-in references such as
        // &amp; need no declaration and keep working.
        run.refusedEntities = true;
        run.stop();
    }
};

std::shared_ptr<XMLParser> XMLParser::withData(std::string data)
{
    // The constructor is private, which rules out make_shared. Shared ownership is required, as
    // parse() calls shared_from_this().
    return std::shared_ptr<XMLParser>(new XMLParser(std::move(data)));
}

std::shared_ptr<XMLParser> XMLParser::withData(const Data& data)
{
    return withData(std::string(data.begin(), data.end()));
}

std::shared_ptr<XMLParser> XMLParser::withContentsOfFile(const std::filesystem::path& path, ErrorOut error)
{
    auto bytes = Files::read(path, error);
    return bytes ? withData(std::move(*bytes)) : nullptr;
}

XMLParser::~XMLParser() = default;

bool XMLParser::parse()
{
    auto keepAlive = shared_from_this();
    m_error = Error();
    XML_Parser expat = m_processNamespaces ? XML_ParserCreateNS(nullptr, kSeparator) : XML_ParserCreate(nullptr);
    if (!expat) {
        m_error = Error::make(kErrorDomain, XML_ERROR_NO_MEMORY, "out of memory");
        return false;
    }
    // The parser is new for each call and m_data is left unchanged, so a finished document can be
    // parsed again.
    Run run(*this, m_delegate.lock(), expat);
    m_run = &run;
    XML_SetUserData(expat, &run);
    // Makes expat append the prefix to namespaced names; without it split() could not rebuild the
    // qualified name.
    XML_SetReturnNSTriplet(expat, 1);
    XML_SetElementHandler(expat, Run::onStartElement, Run::onEndElement);
    XML_SetCharacterDataHandler(expat, Run::onCharacters);
    XML_SetCdataSectionHandler(expat, Run::onStartCDATA, Run::onEndCDATA);
    XML_SetCommentHandler(expat, Run::onComment);
    XML_SetNamespaceDeclHandler(expat, Run::onStartNamespace, Run::onEndNamespace);
    XML_SetEntityDeclHandler(expat, Run::onEntityDeclaration);

    run.deliver([&](Delegate& d) { d.didStartDocument(*this); });
    XML_Status status = XML_STATUS_OK;
    // A document of 40000 bytes goes in as 16384, 16384 and 7232 bytes, the third marked last. An
    // empty one still gets one call with length 0, which lets expat report that no element was
    // found. A delegate that stops in didStartDocument keeps the loop from starting.
    for (std::size_t offset = 0; status == XML_STATUS_OK && !run.stopped;) {
        std::size_t length = std::min(kChunkSize, m_data.size() - offset);
        bool last = offset + length == m_data.size();
        status = XML_Parse(expat, m_data.data() + offset, static_cast<int>(length), last);
        offset += length;
        if (last)
            break;
    }

    auto located = [&](long code, std::string text) {
        // The position comes from expat through m_run, so this has to run before m_run is cleared
        // and the parser freed.
        long line = lineNumber(), column = columnNumber();
        Error e = Error::make(kErrorDomain, code, text + " at line " + std::to_string(line) + ", column " + std::to_string(column));
        e.userInfo()["lineNumber"] = line;
        e.userInfo()["columnNumber"] = column;
        return e;
    };
    bool ok = false;
    // The flags are tested before status: a stop makes expat report only a general abort, and one
    // made in didStartDocument leaves status at OK.
    if (run.aborted) {
        m_error = Error::make(kErrorDomain, kDelegateAbortedError, "the delegate aborted the parse");
    } else if (run.delegateThrew) {
        m_error = located(XML_ERROR_ABORTED, "the delegate failed");
    } else if (run.refusedEntities) {
        m_error = located(kEntityDeclarationError, "entity declarations are not allowed");
    } else if (status != XML_STATUS_OK) {
        XML_Error code = XML_GetErrorCode(expat);
        m_error = located(code, XML_ErrorString(code));
    } else {
        ok = true;
    }
    // invoke() is used here because deliver() would drop the error callback after a stop. A
    // delegate that threw is therefore still told of the error.
    if (ok)
        run.invoke([&](Delegate& d) { d.didEndDocument(*this); });
    else if (!run.aborted)
        run.invoke([&](Delegate& d) { d.parseErrorOccurred(*this, m_error); });
    m_run = nullptr;
    XML_ParserFree(expat);
    return ok;
}

void XMLParser::abortParsing()
{
    if (!m_run)
        return;
    m_run->aborted = true;
    m_run->stop();
}

long XMLParser::lineNumber() const
{
    return m_run ? static_cast<long>(XML_GetCurrentLineNumber(m_run->expat)) : 0;
}

long XMLParser::columnNumber() const
{
    // expat counts columns from 0 but lines from 1, so only the column is shifted.
    return m_run ? static_cast<long>(XML_GetCurrentColumnNumber(m_run->expat)) + 1 : 0;
}

}  // namespace ns
