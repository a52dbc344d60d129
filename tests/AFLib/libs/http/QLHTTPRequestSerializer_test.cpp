#include "AFLib/libs/http/QLHTTPRequestSerializer.h"

#include "AFLib/libs/http/QLJSONRequestSerializer.h"
#include "AFLib/libs/http/QLPropertyListRequestSerializer.h"
#include "AFLib/libs/http/QLQueryStringPair.h"
#include "AFLib/libs/http/QLStreamingMultipartFormData.h"
#include "AFLib/libs/http/views/QLDeviceUserAgent.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

std::string text(const ns::Data& data)
{
    return std::string(data.begin(), data.end());
}

std::string readAll(net::InputStream& stream)
{
    std::string out;
    stream.open();
    std::uint8_t buffer[256];
    for (long n; (n = stream.read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return out;
}

net::URLRequest build(const QLHTTPRequestSerializer& serializer, const char* method, const char* url, const ns::Value& parameters)
{
    auto request = serializer.requestWithMethod(method, url, parameters);
    EXPECT_TRUE(request.has_value());
    return request ? *request : net::URLRequest();
}

TEST(QLQueryStringPairTest, EncodesQueriesAsTheFormsExpect)
{
    struct Case {
        const char* what;
        ns::Value parameters;
        const char* query;
    };
    const Case cases[] = {
        { "reserved characters", { { "q", "a b&c" } }, "q=a%20b%26c" },
        { "every query delimiter", { { "r", ":/?&=;+!@#$()',*%[]~-_." } },
          "r=%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%27%2C%2A%25%5B%5D~-_." },
        { "nested dictionaries and arrays", { { "b", { 1, 2 } }, { "a", { { "y", 2 }, { "x", 1 } } } },
          "a[x]=1&a[y]=2&b[]=1&b[]=2" },
        { "sorted keys, upper case first", { { "b", "2" }, { "a", "1" }, { "C", "3" } }, "C=3&a=1&b=2" },
        { "brackets stay in a key, not in a value", { { "k[0]", "v[0]" } }, "k[0]=v%5B0%5D" },
        { "null is the bare key", { { "flag", nullptr }, { "x", "1" } }, "flag&x=1" },
        { "non-ASCII text as UTF-8", { { "名", "中文 é" } }, "%E5%90%8D=%E4%B8%AD%E6%96%87%20%C3%A9" },
        { "numbers and booleans as they print", { { "n", 1.5 }, { "t", true }, { "i", -3 } }, "i=-3&n=1.5&t=1" },
        { "arrays of dictionaries", { { "list", { { { "id", 1 } }, { { "id", 2 } } } } }, "list[][id]=1&list[][id]=2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(QLQueryStringPair::queryStringFromParameters(c.parameters, net::TextEncoding::UTF8), c.query) << c.what;
}

TEST(QLQueryStringPairTest, EncodesInTheGivenEncoding)
{
    ns::Value parameters = { { "name", "é" } };
    EXPECT_EQ(QLQueryStringPair::queryStringFromParameters(parameters, net::TextEncoding::ISOLatin1), "name=%E9");
}

TEST(QLHTTPRequestSerializerTest, ParametersGoIntoTheURLOrTheBodyByMethod)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    const ns::Value parameters = { { "q", "a b&c" } };
    for (const char* method : { "GET", "HEAD", "DELETE" }) {
        net::URLRequest request = build(*serializer, method, "http://127.0.0.1/list", parameters);
        EXPECT_EQ(request.url()->absoluteString(), "http://127.0.0.1/list?q=a%20b%26c") << method;
        EXPECT_TRUE(request.HTTPBody().empty()) << method;
    }
    EXPECT_EQ(build(*serializer, "GET", "http://127.0.0.1/list?x=1", parameters).url()->absoluteString(),
              "http://127.0.0.1/list?x=1&q=a%20b%26c");
    for (const char* method : { "POST", "PUT", "PATCH" }) {
        net::URLRequest request = build(*serializer, method, "http://127.0.0.1/list", parameters);
        EXPECT_EQ(request.url()->absoluteString(), "http://127.0.0.1/list") << method;
        EXPECT_EQ(text(request.HTTPBody()), "q=a%20b%26c") << method;
        EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(request.HTTPMethod(), method);
    }

    // A type the request already names wins, as do its other headers.
    net::URLRequest preset(net::URL::fromString("http://127.0.0.1/list"));
    preset.setHTTPMethod("POST");
    preset.setValue("text/plain", "Content-Type");
    preset.setValue("mine", "User-Agent");
    net::URLRequest request = serializer->requestBySerializingRequest(preset, parameters, nullptr);
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "text/plain");
    EXPECT_EQ(request.valueForHTTPHeaderField("User-Agent"), "mine");
    EXPECT_EQ(text(request.HTTPBody()), "q=a%20b%26c");
}

TEST(QLHTTPRequestSerializerTest, RequestsCarryTheDefaultsAndRefuseABadURL)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    serializer->setTimeoutInterval(12);
    serializer->setCachePolicy(net::URLRequest::ReloadIgnoringLocalCacheData);
    net::URLRequest request = build(*serializer, "GET", "http://127.0.0.1/a", nullptr);
    EXPECT_EQ(request.timeoutInterval(), 12);
    EXPECT_EQ(request.cachePolicy(), net::URLRequest::ReloadIgnoringLocalCacheData);
    EXPECT_EQ(request.url()->absoluteString(), "http://127.0.0.1/a");

    ns::Error error;
    EXPECT_FALSE(serializer->requestWithMethod("GET", "not a url", nullptr, &error));
    EXPECT_EQ(error.domain(), ns::Error::kURLDomain);
    EXPECT_EQ(error.code(), net::URLError::BadURL);
}

TEST(QLHTTPRequestSerializerTest, DefaultHeadersNameTheLanguagesAndTheDevice)
{
    auto& config = ns::Configuration::shared();
    config.set("device.preferredLanguages", { "en", "fr", "de", "ja", "zh-Hans", "es", "it" });
    config.set("device.model", "iPhone");
    // Until the application names the device, the agent is the bundle alone.
    EXPECT_EQ(QLHTTPRequestSerializer::serializer()->valueForHTTPHeaderField("User-Agent"), "brenmoor/1");

    QLHTTPRequestSerializer::setDefaultUserAgent(QLDeviceUserAgent::text());
    auto serializer = QLHTTPRequestSerializer::serializer();
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Accept-Language"),
              "en;q=1, fr;q=0.9, de;q=0.8, ja;q=0.7, zh-Hans;q=0.6, es;q=0.5");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("User-Agent"), "brenmoor/1 (iPhone; iOS 7.1; Scale/2.00)");

    // Text that is not ASCII is transliterated rather than sent raw.
    config.set("device.model", "Téléphone 中");
    QLHTTPRequestSerializer::setDefaultUserAgent(QLDeviceUserAgent::text());
    auto transliterated = QLHTTPRequestSerializer::serializer();
    EXPECT_EQ(transliterated->valueForHTTPHeaderField("User-Agent"), "brenmoor/1 (Telephone zhong; iOS 7.1; Scale/2.00)");
    QLHTTPRequestSerializer::setDefaultUserAgent(QLHTTPRequestSerializer::applicationUserAgent());
    config.reload();
}

TEST(QLHTTPRequestSerializerTest, AuthorizationHeaders)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    serializer->setAuthorizationHeaderFieldWithUsername("user", "pässword");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Basic dXNlcjpww6Rzc3dvcmQ=");
    serializer->setAuthorizationHeaderFieldWithToken("abc");
    EXPECT_EQ(serializer->valueForHTTPHeaderField("Authorization"), "Token token=\"abc\"");
    serializer->clearAuthorizationHeader();
    EXPECT_FALSE(serializer->valueForHTTPHeaderField("Authorization"));
}

TEST(QLHTTPRequestSerializerTest, ACustomQueryBlockReplacesTheEncodingUntilAStyleIsSet)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    serializer->setQueryStringSerializationWithBlock([](const net::URLRequest&, const ns::Value& parameters, ns::ErrorOut) {
        return "custom=" + std::to_string(parameters.size());
    });
    const ns::Value parameters = { { "a", "1" }, { "b", "2" } };
    EXPECT_EQ(build(*serializer, "GET", "http://127.0.0.1/x", parameters).url()->absoluteString(), "http://127.0.0.1/x?custom=2");
    serializer->setQueryStringSerializationWithStyle(QLHTTPRequestSerializer::QueryStringDefaultStyle);
    EXPECT_EQ(build(*serializer, "GET", "http://127.0.0.1/x", parameters).url()->absoluteString(), "http://127.0.0.1/x?a=1&b=2");
}

TEST(QLHTTPRequestSerializerTest, JSONAndPropertyListBodies)
{
    const ns::Value parameters = { { "a", 1 }, { "b", { "x", "y" } } };
    auto json = QLJSONRequestSerializer::serializer();
    net::URLRequest post = build(*json, "POST", "http://127.0.0.1/x", parameters);
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(ns::JsonSerialization::JSONObjectWithData(post.HTTPBody()), parameters);
    EXPECT_EQ(build(*json, "GET", "http://127.0.0.1/x", parameters).url()->absoluteString(), "http://127.0.0.1/x?a=1&b[]=x&b[]=y");

    auto plist = QLPropertyListRequestSerializer::serializer();
    net::URLRequest put = build(*plist, "PUT", "http://127.0.0.1/x", parameters);
    EXPECT_EQ(put.valueForHTTPHeaderField("Content-Type"), "application/x-plist; charset=utf-8");
    EXPECT_NE(text(put.HTTPBody()).find("<plist"), std::string::npos);
    EXPECT_EQ(ns::PropertyList::propertyListWithData(put.HTTPBody()), parameters);

    // A body that cannot be written: the request still comes, without one.
    ns::Error error;
    auto refused = plist->requestWithMethod("POST", "http://127.0.0.1/x", { { "a", nullptr } }, &error);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->HTTPBody().empty());
    EXPECT_EQ(error.code(), ns::PropertyList::kWriteInvalidError);
}

TEST(QLHTTPRequestSerializerTest, ArchivesAndCopiesKeepHeadersStyleAndOptions)
{
    auto json = QLJSONRequestSerializer::serializerWithWritingOptions(ns::JsonSerialization::PrettyPrinted);
    json->setValue("v", "X-Test");
    auto data = ns::KeyedArchiver::archivedData(*json);
    ASSERT_TRUE(data);
    ns::KeyedUnarchiver coder(*data);
    auto restored = std::dynamic_pointer_cast<QLJSONRequestSerializer>(QLHTTPRequestSerializer::decodeSerializer(coder, "root"));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->valueForHTTPHeaderField("X-Test"), "v");
    EXPECT_EQ(restored->writingOptions(), ns::JsonSerialization::PrettyPrinted);

    auto copied = std::dynamic_pointer_cast<QLJSONRequestSerializer>(json->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->HTTPRequestHeaders(), json->HTTPRequestHeaders());
    EXPECT_EQ(copied->writingOptions(), ns::JsonSerialization::PrettyPrinted);
}

TEST(QLHTTPRequestSerializerTest, MultipartParametersBecomeFormParts)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    const ns::Value parameters = { { "bytes", ns::makeData({ 0, 1, 2, 0xFF }) }, { "none", nullptr }, { "n", 7 } };
    std::string boundary;
    auto request = serializer->multipartFormRequestWithMethod("POST", "http://127.0.0.1/up", parameters,
                                                             [&](QLMultipartFormData& formData) {
                                                                 boundary = static_cast<QLStreamingMultipartFormData&>(formData).boundary();
                                                                 formData.appendPartWithFormData({ 'x' }, "last");
                                                             });
    ASSERT_TRUE(request);
    const std::string b = "--" + boundary;
    const std::string expected = b + "\r\nContent-Disposition: form-data; name=\"bytes\"\r\n\r\n" + std::string("\0\1\2\xFF", 4)
                                 + "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\n7"
                                 + "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"none\"\r\n\r\n"
                                 + "\r\n" + b + "\r\nContent-Disposition: form-data; name=\"last\"\r\n\r\nx"
                                 + "\r\n" + b + "--\r\n";
    EXPECT_EQ(readAll(*request->HTTPBodyStream()), expected);
    EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), std::to_string(expected.size()));
}

TEST(QLHTTPRequestSerializerTest, AMultipartBodyIsWrittenToAFile)
{
    auto serializer = QLHTTPRequestSerializer::serializer();
    auto request = serializer->multipartFormRequestWithMethod("POST", "http://127.0.0.1/up", { { "a", std::string(3000, 'z') } }, {});
    ASSERT_TRUE(request);
    std::string expected = readAll(*std::static_pointer_cast<QLMultipartBodyStream>(request->HTTPBodyStream())->copy());

    auto file = std::filesystem::temp_directory_path() / ("body-" + std::to_string(::getpid()));
    bool done = false;
    std::optional<ns::Error> error;
    net::URLRequest withoutStream = serializer->requestWithMultipartFormRequest(*request, file, [&](const std::optional<ns::Error>& e) {
        EXPECT_TRUE(ns::RunLoop::isMainThread());
        error = e;
        done = true;
    });
    EXPECT_FALSE(withoutStream.HTTPBodyStream());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }, 20));
    EXPECT_FALSE(error);
    auto written = ns::Files::read(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, expected);
    std::filesystem::remove(file);
}

}  // namespace
