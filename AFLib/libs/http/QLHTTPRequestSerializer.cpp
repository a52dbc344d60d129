/*
 * Turns a method, a URL string and parameters into a ready request. requestWithMethod parses the
 * URL, applies the per-request settings and passes the request to requestBySerializingRequest,
 * which merges the default headers and then puts the parameters into the query or a form body.
 * Multipart requests take the same path with null parameters and hand the result to a form-data
 * builder, whose body stream can later be drained to a file in the background. The
 * application-wide User-Agent is shared under a mutex; a serializer's own settings have no lock,
 * so they must not change while another thread builds a request from it.
 */
#include "AFLib/libs/http/QLHTTPRequestSerializer.h"

#include "AFLib/libs/http/QLJSONRequestSerializer.h"
#include "AFLib/libs/http/QLPropertyListRequestSerializer.h"
#include "AFLib/libs/http/QLQueryStringPair.h"
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Text.h"
#include "platform/net/OutputStream.h"
#include "platform/net/URLError.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Bytes moved per read in copyStream, whose buffer of this size lives on the stack.
constexpr std::size_t kCopyBufferSize = 1024;

// The user's languages, most preferred first: the setting
// "device.preferredLanguages", else the locale environment.
std::vector<std::string> preferredLanguages()
{
    // The sources are tried in order, and the first that yields at least one language wins; lists
    // are never merged. The result is never empty, because "en" is the last resort.
    std::vector<std::string> languages;
    if (auto configured = ns::Configuration::shared().value("device.preferredLanguages");
        configured && configured->is_array()) {
        // Entries that are not strings, or are empty, are skipped. A setting with no usable entry
        // counts as absent and falls through to the environment.
        for (const ns::Value& language : *configured)
            if (language.is_string() && !language.get<std::string>().empty())
                languages.push_back(language.get<std::string>());
        if (!languages.empty())
            return languages;
    }
    // LANGUAGE may hold a colon-separated list, and the other variables pass through the same
    // split. With LANGUAGE unset, LC_ALL=C and LANG=de_DE.UTF-8, the first two give nothing and
    // the result is "de-DE".
    for (const char* variable : { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        for (const std::string& entry : ns::split(value ? value : "", ":")) {
            // "zh_CN.UTF-8@euro" -> "zh-CN"
            std::string tag = entry.substr(0, entry.find_first_of(".@"));
            // "C" and "POSIX" name the neutral locale, not a language. The test comes after the
            // suffix is cut, so "C.UTF-8" is dropped as well.
            if (!tag.empty() && tag != "C" && tag != "POSIX")
                languages.push_back(ns::replaceAll(tag, "_", "-"));
        }
        if (!languages.empty())
            return languages;
    }
    return { "en" };
}

// Up to six languages, weighted 1 down to 0.5: "en;q=1, zh-Hans;q=0.9".
std::string acceptLanguage()
{
    std::vector<std::string> entries;
    // Position in the list, kept as a float for the weight: position 0 gives q=1, position 3 gives
    // q=0.7.
    float i = 0;
    for (const std::string& language : preferredLanguages()) {
        float step = i * 0.1f;
        float q = 1.0f - step;
        entries.push_back(ns::format("%@;q=%0.1g", language, q));
        // The test follows the append, so the entry weighted 0.5 is still sent: position 5 gives 1
        // - 0.5 = 0.5, the sixth entry, and ends the list. Without it an eleventh language would
        // get weight 0.
        if (q <= 0.5f)
            break;
        i += 1;
    }
    return ns::join(entries, ", ");
}

// Guards s_userAgent, which serializers on different threads may read while they are being
// constructed.
std::mutex s_userAgentMutex;
// Empty until setDefaultUserAgent is called; defaultUserAgent then falls back to the bundle's name
// and version.
std::optional<std::string> s_userAgent;

std::string asciiOnly(std::string text)
{
    if (!ns::isAscii(text)) {
        if (auto ascii = ns::transliterateToAscii(text))
            text = *ascii;
    }
    return text;
}

std::string base64(std::string_view bytes)
{
    // Every 3 input bytes, or part of 3, become 4 characters, and EVP_EncodeBlock also writes a
    // terminating NUL, hence the extra byte. 5 bytes need 4 * (7 / 3) + 1 = 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned length leaves out the NUL, so this trims it off: 9 becomes 8 for 5 input bytes.
    // Otherwise the NUL would end up in the header value.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Copies the stream to the file; the first error of either side ends it.
std::optional<ns::Error> copyStream(net::InputStream& input, net::OutputStream& output)
{
    std::array<std::uint8_t, kCopyBufferSize> buffer;
    // Both streams must already be open; the caller opens and closes them.
    while (input.hasBytesAvailable() && output.hasSpaceAvailable()) {
        long read = input.read(buffer.data(), buffer.size());
        if (read < 0)
            return input.streamError().value_or(ns::Error(ns::Error::kPOSIXDomain, EIO));
        if (read == 0)
            break;
        // A write may take fewer bytes than offered. If 1000 of 1024 are accepted, the next pass
        // offers the remaining 24 from offset 1000; without this loop they would be lost.
        for (long written = 0; written < read;) {
            long count = output.write(buffer.data() + written, static_cast<std::size_t>(read - written));
            // A count of 0 is treated as an error too, since it makes no progress and the loop
            // would otherwise spin forever.
            if (count <= 0)
                return output.streamError().value_or(ns::Error(ns::Error::kPOSIXDomain, EIO));
            written += count;
        }
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPRequestSerializer::serializer()
{
    return std::make_shared<QLHTTPRequestSerializer>();
}

QLHTTPRequestSerializer::QLHTTPRequestSerializer()
{
    // Both values are fixed at construction. A later change of the languages or of the default
    // User-Agent does not reach serializers that already exist.
    m_headers.set("Accept-Language", acceptLanguage());
    m_headers.set("User-Agent", defaultUserAgent());
}

void QLHTTPRequestSerializer::setDefaultUserAgent(std::string userAgent)
{
    std::lock_guard lock(s_userAgentMutex);
    s_userAgent = asciiOnly(std::move(userAgent));
}

std::string QLHTTPRequestSerializer::defaultUserAgent()
{
    // Returns a copy made under the lock, so the caller never holds a reference that
    // setDefaultUserAgent could overwrite. applicationUserAgent runs with the lock held and must
    // not take it, as the mutex is not recursive.
    std::lock_guard lock(s_userAgentMutex);
    return s_userAgent ? *s_userAgent : applicationUserAgent();
}

std::string QLHTTPRequestSerializer::applicationUserAgent()
{
    const ns::Bundle& bundle = ns::Bundle::main();
    std::string name = bundle.executableName();
    if (name.empty())
        name = bundle.bundleIdentifier();
    return asciiOnly(name + "/" + bundle.version());
}

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPRequestSerializer::copy() const
{
    // This makes the base class, so a subclass has to override copy to keep its own type and
    // options.
    auto copied = serializer();
    copyInto(*copied);
    return copied;
}

void QLHTTPRequestSerializer::copyInto(QLHTTPRequestSerializer& copy) const
{
    // Replaces the whole header set, including the defaults the constructor just added, so a
    // header removed from the original stays absent in the copy.
    copy.m_headers = m_headers;
    copy.m_queryStringSerializationStyle = m_queryStringSerializationStyle;
    copy.m_queryStringSerialization = m_queryStringSerialization;
}

// ---- headers ------------------------------------------------------------------------

void QLHTTPRequestSerializer::setValue(std::optional<std::string> value, std::string_view field)
{
    if (value)
        m_headers.set(field, std::move(*value));
    else
        m_headers.remove(field);
}

void QLHTTPRequestSerializer::setAuthorizationHeaderFieldWithUsername(std::string_view username, std::string_view password)
{
    // The username must contain no colon, because the receiver splits at the first one. "a" and
    // "b" join to "a:b" and give "Basic YTpi".
    setValue("Basic " + base64(ns::format("%@:%@", username, password)), "Authorization");
}

void QLHTTPRequestSerializer::setAuthorizationHeaderFieldWithToken(std::string_view token)
{
    setValue(ns::format("Token token=\"%@\"", token), "Authorization");
}

void QLHTTPRequestSerializer::clearAuthorizationHeader()
{
    m_headers.remove("Authorization");
}

void QLHTTPRequestSerializer::setQueryStringSerializationWithStyle(QueryStringSerializationStyle style)
{
    m_queryStringSerializationStyle = style;
    // A block takes precedence over the style when a request is serialized, so the style would
    // have no effect if the block stayed.
    m_queryStringSerialization = nullptr;
}

void QLHTTPRequestSerializer::setQueryStringSerializationWithBlock(QueryStringSerializationBlock block)
{
    // The style is left untouched; passing an empty block makes it take effect again.
    m_queryStringSerialization = std::move(block);
}

// ---- requests -----------------------------------------------------------------------

std::optional<net::URLRequest> QLHTTPRequestSerializer::requestWithMethod(std::string_view method, std::string_view URLString,
                                                                          const ns::Value& parameters, ns::ErrorOut error) const
{
    auto url = net::URL::fromString(URLString);
    // A bad URL string is the only case that returns nullopt.
    if (!url) {
        ns::setError(error, net::URLError::make(net::URLError::BadURL, std::string(URLString)));
        return std::nullopt;
    }
    net::URLRequest request(std::move(url));
    request.setHTTPMethod(std::string(method));
    request.setAllowsCellularAccess(m_allowsCellularAccess);
    request.setCachePolicy(m_cachePolicy);
    request.setHTTPShouldHandleCookies(m_HTTPShouldHandleCookies);
    request.setHTTPShouldUsePipelining(m_HTTPShouldUsePipelining);
    request.setNetworkServiceType(m_networkServiceType);
    request.setTimeoutInterval(m_timeoutInterval);
    // A virtual call, so a subclass can encode the parameters its own way while the settings above
    // still apply.
    return requestBySerializingRequest(request, parameters, error);
}

net::URLRequest QLHTTPRequestSerializer::requestWithDefaultHeaders(const net::URLRequest& request) const
{
    net::URLRequest copy = request;
    for (const auto& [field, value] : m_headers.fields()) {
        if (!copy.valueForHTTPHeaderField(field))
            copy.setValue(value, field);
    }
    return copy;
}

bool QLHTTPRequestSerializer::encodesParametersInURI(const net::URLRequest& request) const
{
    // The request's method is upper-cased before the lookup, so "get" matches "GET". The names in
    // the set are compared as they are and must be upper-case.
    return m_methodsEncodingParametersInURI.count(ns::asciiUppercase(request.HTTPMethod())) > 0;
}

net::URLRequest QLHTTPRequestSerializer::requestBySerializingRequest(const net::URLRequest& request, const ns::Value& parameters,
                                                                     ns::ErrorOut error) const
{
    // Headers are merged first, so a "Content-Type" set as a default header on the serializer also
    // counts in the check further down.
    net::URLRequest serialized = requestWithDefaultHeaders(request);
    if (parameters.is_null())
        return serialized;

    std::optional<std::string> query;
    // The block sees the caller's request, without the merged default headers.
    if (m_queryStringSerialization)
        query = m_queryStringSerialization(request, parameters, error);
    else if (m_queryStringSerializationStyle == QueryStringDefaultStyle)
        query = QLQueryStringPair::queryStringFromParameters(parameters, m_stringEncoding);
    // Reached with no query only when there is no block and the style is not the default one; the
    // parameters are then left out.
    if (!query)
        return serialized;

    if (encodesParametersInURI(serialized)) {
        if (const auto& url = serialized.url()) {
            std::string text = url->absoluteString() + (url->query() ? "&" : "?") + *query;
            if (auto withQuery = net::URL::fromString(text))
                serialized.setURL(std::move(withQuery));
        }
    } else {
        if (!serialized.valueForHTTPHeaderField("Content-Type")) {
            std::string charset = net::TextEncoding::IANACharsetName(m_stringEncoding).value_or("utf-8");
            serialized.setValue("application/x-www-form-urlencoded; charset=" + charset, "Content-Type");
        }
        std::string body = net::TextEncoding::encode(*query, m_stringEncoding).value_or(*query);
        serialized.setHTTPBody(ns::Data(body.begin(), body.end()));
    }
    return serialized;
}

std::optional<net::URLRequest> QLHTTPRequestSerializer::multipartFormRequestWithMethod(std::string_view method,
                                                                                       std::string_view URLString,
                                                                                       const ns::Value& parameters,
                                                                                       const ConstructingBodyBlock& block,
                                                                                       ns::ErrorOut error) const
{
    // Null parameters keep them out of the query and the form body; the request gets its settings
    // and default headers, and the parameters are added below as parts.
    auto request = requestWithMethod(method, URLString, nullptr, error);
    if (!request)
        return std::nullopt;
    QLStreamingMultipartFormData formData(std::move(*request), net::TextEncoding::UTF8);
    if (!parameters.is_null()) {
        for (const QLQueryStringPair& pair : QLQueryStringPair::pairsFromKeyAndValue({}, parameters)) {
            const ns::Value& value = pair.value();
            // Stays empty for a null value, so the field is still sent, with no content.
            ns::Data data;
            if (value.is_binary()) {
                data = ns::dataOf(value);
            } else if (!value.is_null()) {
                std::string text = ns::description(value);
                text = net::TextEncoding::encode(text, m_stringEncoding).value_or(text);
                data.assign(text.begin(), text.end());
            }
            formData.appendPartWithFormData(std::move(data), pair.field());
        }
    }
    // Runs after the parameters, so its parts follow theirs. The form data is a local object, so
    // the block must not keep the reference once it returns.
    if (block)
        block(formData);
    return formData.requestByFinalizingMultipartFormData();
}

net::URLRequest QLHTTPRequestSerializer::requestWithMultipartFormRequest(const net::URLRequest& request,
                                                                         const std::filesystem::path& file,
                                                                         WritingCompletionHandler completionHandler) const
{
    std::shared_ptr<net::InputStream> input = request.HTTPBodyStream();
    if (!input)
        return request;
    std::shared_ptr<net::OutputStream> output = net::OutputStream::toFile(file, false);
    // The lambda holds both streams by shared pointer, so they outlive this call. The caller gets
    // the request back before the file is complete and must wait for the handler before using the
    // file.
    gcd::Queue::global()->async([input, output, completionHandler] {
        input->open();
        output->open();
        std::optional<ns::Error> error = copyStream(*input, *output);
        // Closed before the handler is posted, so the handler finds the file no longer open for
        // writing here.
        output->close();
        input->close();
        if (completionHandler)
            gcd::Queue::main()->async([completionHandler, error] { completionHandler(error); });
    });
    net::URLRequest withoutStream = request;
    // The copy consumes the stream, so the returned request must not share it; the body is meant
    // to come from the file.
    withoutStream.setHTTPBodyStream(nullptr);
    return withoutStream;
}

// ---- archiving ----------------------------------------------------------------------

void QLHTTPRequestSerializer::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // The keys must match those in decodeBase. A custom query block is a function and is not
    // archived, so a restored serializer works by its style.
    coder.encodeValue(m_headers.dictionaryValue(), "mutableHTTPRequestHeaders");
    coder.encodeInt64(m_queryStringSerializationStyle, "queryStringSerializationStyle");
}

bool QLHTTPRequestSerializer::decodeBase(ns::KeyedUnarchiver& coder)
{
    ns::Value headers = coder.decodeValue("mutableHTTPRequestHeaders");
    // If the archive holds no header dictionary, the defaults from the constructor stay; otherwise
    // the archived set replaces them entirely, including the archived User-Agent.
    if (headers.is_object())
        m_headers = net::HTTPHeaderFields::fromDictionary(headers);
    m_queryStringSerializationStyle = static_cast<QueryStringSerializationStyle>(coder.decodeInt64("queryStringSerializationStyle"));
    return !coder.failed();
}

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPRequestSerializer::initWithCoder(ns::KeyedUnarchiver& coder)
{
    // Starts from a fresh serializer, so settings outside the archive, such as the timeout and
    // cache policy, have their default values. A failed decode gives null rather than a
    // half-filled object.
    auto serializer = QLHTTPRequestSerializer::serializer();
    return serializer->decodeBase(coder) ? serializer : nullptr;
}

std::shared_ptr<QLHTTPRequestSerializer> QLHTTPRequestSerializer::decodeSerializer(ns::KeyedUnarchiver& coder, std::string_view key)
{
    // The list names the classes accepted under the key; a new serializer class has to be added
    // here to be restored.
    return coder.decodeObjectOfClasses<QLHTTPRequestSerializer, QLHTTPRequestSerializer, QLJSONRequestSerializer,
                                       QLPropertyListRequestSerializer>(key);
}
