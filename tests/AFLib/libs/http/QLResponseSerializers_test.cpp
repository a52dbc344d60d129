/*
 * Feeds hand-made replies to the response serializers and checks both the object returned and the
 * error left behind. A reply first goes through validation of its content type and status, then
 * its body is decoded. Failures are reported through an optional error slot that the caller passes
 * in, and an object and an error can come back together. The result is a variant in which
 * std::monostate means that no object was produced. The last test carries the serializers'
 * settings through a copy and through an archive.
 */
#include "AFLib/libs/http/QLCompoundResponseSerializer.h"
#include "AFLib/libs/http/QLHTTPResponseSerializer.h"
#include "AFLib/libs/http/views/QLImageResponseSerializer.h"
#include "AFLib/libs/http/QLJSONResponseSerializer.h"
#include "AFLib/libs/http/QLPropertyListResponseSerializer.h"
#include "AFLib/libs/http/QLXMLParserResponseSerializer.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/XMLParser.h"
#include "platform/net/HTTPURLResponse.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace {

const char* kDomain = QLHTTPResponseSerializer::kErrorDomain;

net::HTTPURLResponse reply(long status, const std::string& contentType)
{
    net::HTTPHeaderFields fields;
    // An empty type leaves the header out altogether instead of setting it to a blank value.
    if (!contentType.empty())
        fields.set("Content-Type", contentType);
    // The fixed URL is the one the validation test later expects to find in the error's user info.
    return net::HTTPURLResponse(*net::URL::fromString("http://127.0.0.1/r"), status, fields);
}

ns::Data bytes(std::string_view text)
{
    return ns::Data(text.begin(), text.end());
}

TEST(QLResponseSerializers, ValidationChecksTypeThenStatusAndChainsTheErrors)
{
    struct Case {
        long status;
        const char* type;
        const char* body;
        bool valid;
        long code;            // 0: no error object
        long underlyingCode;  // 0: none
    };
    // The last row fails both checks: the status error (-1011) is the one reported and the type
    // error (-1016) hangs beneath it as its cause. With status 200 the same type error stands
    // alone.
    const Case cases[] = {
        { 200, "application/json", "{}", true, 0, 0 },
        { 299, "text/json", "{}", true, 0, 0 },
        { 404, "application/json", "{}", false, -1011, 0 },
        { 200, "text/html", "<p>", false, -1016, 0 },
        { 200, "text/html", "", false, 0, 0 },  // no body, no error object
        { 500, "text/html", "<p>", false, -1011, -1016 },
    };
    auto json = QLJSONResponseSerializer::serializer();
    for (const Case& c : cases) {
        net::HTTPURLResponse response = reply(c.status, c.type);
        // Fresh for each row, so that an error from an earlier row can neither satisfy the checks
        // nor be chained into the next.
        std::optional<ns::Error> error;
        EXPECT_EQ(json->validateResponse(&response, bytes(c.body), &error), c.valid) << c.status << c.type;
        // Checked apart from the verdict, since the two can differ: the row with the empty HTML
        // body is invalid but leaves no error.
        ASSERT_EQ(error.has_value(), c.code != 0) << c.status << c.type;
        // The checks below dereference the error, so rows without one stop here.
        if (!error)
            continue;
        EXPECT_EQ(error->domain(), kDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->userInfo()[ns::Error::kFailingURLKey], "http://127.0.0.1/r");
        // The response itself travels in the error, so a caller can still read the status code
        // from it.
        EXPECT_EQ(error->userInfo()[QLHTTPResponseSerializer::kOperationFailingURLResponseErrorKey]["statusCode"], c.status);
        EXPECT_EQ(error->underlyingError() ? error->underlyingError()->code() : 0, c.underlyingCode);
    }
    // With no response there is nothing to validate, so the answer is valid, and a null error slot
    // is accepted.
    EXPECT_TRUE(json->validateResponse(nullptr, bytes("x"), nullptr));
}

TEST(QLResponseSerializers, JSONKeepsTheErrorBodyOfABadStatus)
{
    auto json = QLJSONResponseSerializer::serializer();
    net::HTTPURLResponse notFound = reply(404, "application/json");
    std::optional<ns::Error> error;
    // The 404 fails validation, but with a slot to report it in, the body is parsed all the same.
    // The caller gets the server's message and the error from one call.
    QLResponseObject object = json->responseObjectForResponse(&notFound, bytes(R"({"msg":"gone"})"), &error);
    ASSERT_TRUE(std::holds_alternative<ns::Value>(object));
    EXPECT_EQ(std::get<ns::Value>(object)["msg"], "gone");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1011);
    EXPECT_EQ(error->localizedDescription(), "Request failed: not found (404)");

    // Without a slot to report in, an invalid reply is not parsed.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(json->responseObjectForResponse(&notFound, bytes("{}"), nullptr)));
}

TEST(QLResponseSerializers, JSONRefusesWrongTypesAndUndecodableBodies)
{
    auto json = QLJSONResponseSerializer::serializer();
    net::HTTPURLResponse html = reply(200, "text/html");
    std::optional<ns::Error> error;
    // The type is acceptable or not before the body matters: the refusal carries the type error,
    // not a parse error for the markup.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(json->responseObjectForResponse(&html, bytes("<p>hi</p>"), &error)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1016);
    EXPECT_EQ(error->localizedDescription(), "Request failed: unacceptable content-type: text/html");

    net::HTTPURLResponse ok = reply(200, "application/json");
    // Each body is paired with the error code it must give, 0 meaning none. No row yields an
    // object, so only the code tells an empty reply from a bad one.
    const std::pair<std::string, long> bodies[] = {
        { " ", 0 },                                     // one space: nothing, and no error
        { "", 0 },
        { fakes::FakeHttpServer::garbage(64), -1016 },  // not text at all
        { "{\"a\":", 3840 },                            // text, but broken JSON
    };
    for (const auto& [body, code] : bodies) {
        std::optional<ns::Error> bodyError;
        QLResponseObject object = json->responseObjectForResponse(&ok, bytes(body), &bodyError);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(object)) << body.size();
        // The size labels a failing row, because one of the bodies is binary and would not print
        // legibly.
        EXPECT_EQ(bodyError ? bodyError->code() : 0, code) << body.size();
    }
}

TEST(QLResponseSerializers, JSONReadsTheDeclaredCharsetAndCanDropNullKeys)
{
    auto json = QLJSONResponseSerializer::serializer();
    net::HTTPURLResponse gbk = reply(200, "application/json; charset=GBK");
    // D6 D0 and CE C4 are the two characters in GBK. They are not valid UTF-8, since D0 cannot
    // follow D6 there, so the test passes only if the declared charset is used.
    const ns::Data gbkBody = { '[', '"', 0xD6, 0xD0, 0xCE, 0xC4, '"', ']' };  // ["中文"]
    std::optional<ns::Error> error;
    QLResponseObject object = json->responseObjectForResponse(&gbk, gbkBody, &error);
    ASSERT_TRUE(std::holds_alternative<ns::Value>(object)) << (error ? error->debugDescription() : "");
    EXPECT_EQ(std::get<ns::Value>(object)[0], "中文");

    // Set on the same serializer after its first use; the setting applies to the next call.
    json->setRemovesKeysWithNullValues(true);
    net::HTTPURLResponse ok = reply(200, "application/json");
    object = json->responseObjectForResponse(&ok, bytes(R"({"a":null,"b":[null,{"c":null,"d":1}]})"), &error);
    // Only keys with null values go, also inside nested objects: "a" and "c" vanish. The null in
    // the array stays, so the elements after it keep their positions.
    EXPECT_EQ(std::get<ns::Value>(object), ns::Value::parse(R"({"b":[null,{"d":1}]})"));
}

TEST(QLResponseSerializers, PlainSerializerHandsTheBodyOverEvenWhenInvalid)
{
    auto plain = QLHTTPResponseSerializer::serializer();
    net::HTTPURLResponse failed = reply(503, "text/plain");
    std::optional<ns::Error> error;
    QLResponseObject object = plain->responseObjectForResponse(&failed, bytes("busy"), &error);
    // This serializer does no decoding, so the raw bytes come back even for a 503, and only the
    // error shows that validation failed.
    EXPECT_EQ(std::get<ns::Data>(object), bytes("busy"));
    EXPECT_EQ(error->code(), -1011);
}

TEST(QLResponseSerializers, XMLAndPropertyLists)
{
    net::HTTPURLResponse xml = reply(200, "text/xml");
    std::optional<ns::Error> error;
    QLResponseObject parser = QLXMLParserResponseSerializer::serializer()->responseObjectForResponse(&xml, bytes("<a/>"), &error);
    // The result is a parser that still has to be run, not a finished document; the caller starts
    // it with parse().
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ns::XMLParser>>(parser));
    EXPECT_TRUE(std::get<std::shared_ptr<ns::XMLParser>>(parser)->parse());

    auto plist = QLPropertyListResponseSerializer::serializer();
    net::HTTPURLResponse list = reply(200, "application/x-plist");
    QLResponseObject value = plist->responseObjectForResponse(
        &list, bytes(R"(<?xml version="1.0"?><plist version="1.0"><dict><key>k</key><integer>7</integer></dict></plist>)"),
        &error);
    EXPECT_EQ(std::get<ns::Value>(value)["k"], 7);
    // The type and status are fine here, so the failure comes from decoding. It has the same code,
    // 3840, as broken JSON text.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plist->responseObjectForResponse(&list, bytes("<plist"), &error)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3840);
}

TEST(QLResponseSerializers, ImagesAreInflatedOnlyUpTo1024By1024)
{
    auto images = QLImageResponseSerializer::serializer();
    images->setImageScale(2);
    net::HTTPURLResponse png = reply(200, "image/png");

    // The source images are gray, so the colour space shows which path was taken: RGB means the
    // image was redrawn, Gray that it was left as decoded.
    struct Case {
        int width, height;
        cg::Image::ColorSpace expected;  // inflating redraws into RGB
    };
    // 1024 by 1024 is still inflated, so the limit is inclusive. 2000 by 1000 lies beyond it both
    // in width and in pixel count, 2,000,000 against 1,048,576.
    for (const Case& c : { Case { 64, 32, cg::Image::ColorSpace::RGB }, Case { 1024, 1024, cg::Image::ColorSpace::RGB },
                           Case { 2000, 1000, cg::Image::ColorSpace::Gray } }) {
        std::optional<ns::Error> error;
        QLResponseObject object = images->responseObjectForResponse(&png, httptest::grayPNG(c.width, c.height), &error);
        ASSERT_TRUE(std::holds_alternative<cg::Image>(object)) << c.width << (error ? error->debugDescription() : "");
        const cg::Image& image = std::get<cg::Image>(object);
        // The scale of 2 is only recorded on the image; the pixel width stays that of the file.
        EXPECT_EQ(image.pixelWidth(), c.width);
        EXPECT_EQ(image.scale(), 2);
        EXPECT_EQ(image.colorSpace(), c.expected) << c.width;
        EXPECT_FALSE(error);
    }

    // At 8 by 8 the image is far below the limit, so a gray result can only come from the switch
    // being off.
    images->setAutomaticallyInflatesResponseImage(false);
    std::optional<ns::Error> error;
    auto plain = images->responseObjectForResponse(&png, httptest::grayPNG(8, 8), &error);
    EXPECT_EQ(std::get<cg::Image>(plain).colorSpace(), cg::Image::ColorSpace::Gray);

    // Sixty bytes still hold the PNG signature and header chunk, 33 bytes together, so looking at
    // the start of the data is not enough to reject it.
    ns::Data truncated = httptest::grayPNG(64, 64);
    truncated.resize(60);
    for (const ns::Data& bad : { bytes(fakes::FakeHttpServer::garbage(300)), truncated }) {
        std::optional<ns::Error> badError;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(images->responseObjectForResponse(&png, bad, &badError)));
        ASSERT_TRUE(badError);
        EXPECT_EQ(badError->code(), -1016);
    }
}

TEST(QLResponseSerializers, CompoundTakesTheFirstObjectAndFallsBackToTheBody)
{
    // The order matters, as the first serializer that yields an object wins. Here JSON refuses the
    // image type and the image serializer gets its turn.
    auto compound = QLCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
        { QLJSONResponseSerializer::serializer(), QLImageResponseSerializer::serializer() });
    net::HTTPURLResponse png = reply(200, "image/png");
    std::optional<ns::Error> error;
    QLResponseObject object = compound->responseObjectForResponse(&png, httptest::grayPNG(4, 4), &error);
    EXPECT_TRUE(std::holds_alternative<cg::Image>(object));
    EXPECT_FALSE(error);  // the JSON serializer's refusal is not reported

    net::HTTPURLResponse text = reply(200, "text/plain");
    object = compound->responseObjectForResponse(&text, bytes("plain"), &error);
    // Neither serializer accepts text/plain, so the compound hands over the body bytes unchanged.
    EXPECT_EQ(std::get<ns::Data>(object), bytes("plain"));
}

TEST(QLResponseSerializers, CopiesAndArchivesKeepTheSettings)
{
    auto json = QLJSONResponseSerializer::serializerWithReadingOptions(1);
    // 404 is added so that the set can be recognised after the copy and the archive.
    json->setAcceptableStatusCodes(std::set<long> { 200, 404 });
    json->setStringEncoding(net::TextEncoding::ISOLatin1);
    json->setRemovesKeysWithNullValues(true);
    auto image = QLImageResponseSerializer::serializer();
    image->setImageScale(3);
    image->setAutomaticallyInflatesResponseImage(false);
    auto compound = QLCompoundResponseSerializer::compoundSerializerWithResponseSerializers({ json, image });

    // copy() returns the base type; the cast also proves that the copy is still a JSON serializer.
    auto copied = std::dynamic_pointer_cast<QLJSONResponseSerializer>(json->copy());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->readingOptions(), 1u);
    EXPECT_EQ(copied->acceptableStatusCodes(), json->acceptableStatusCodes());
    EXPECT_EQ(copied->stringEncoding(), net::TextEncoding::UTF8);  // not carried
    // Like the string encoding, this setting returns to its default in a copy. Code that relies on
    // either must set it again on the copy.
    EXPECT_FALSE(copied->removesKeysWithNullValues());

    auto archive = ns::KeyedArchiver::archivedData(*compound);
    ASSERT_TRUE(archive);
    // The image serializer lives in the library above; until it registers,
    // an archived compound that holds one is refused, not half restored.
    {
        // Each attempt gets its own unarchiver over the same bytes, because this one ends in the
        // failed state.
        ns::KeyedUnarchiver unregistered(*archive);
        EXPECT_FALSE(QLCompoundResponseSerializer::decodeSerializer(unregistered, ns::KeyedUnarchiver::kRootKey));
        EXPECT_TRUE(unregistered.failed());
    }
    // Must come after the refusal check above: it is a static call, not tied to any serializer
    // object, and from here on image serializers can be decoded.
    QLImageResponseSerializer::registerWithCompoundSerializer();
    ns::KeyedUnarchiver coder(*archive);
    auto restored = QLCompoundResponseSerializer::decodeSerializer(coder, ns::KeyedUnarchiver::kRootKey);
    auto restoredCompound = std::dynamic_pointer_cast<QLCompoundResponseSerializer>(restored);
    ASSERT_TRUE(restoredCompound) << (coder.error() ? coder.error()->debugDescription() : "");
    ASSERT_EQ(restoredCompound->responseSerializers().size(), 2u);
    // The position is checked along with the type, since the compound asks its serializers in
    // order.
    auto restoredJSON = std::dynamic_pointer_cast<QLJSONResponseSerializer>(restoredCompound->responseSerializers()[0]);
    auto restoredImage = std::dynamic_pointer_cast<QLImageResponseSerializer>(restoredCompound->responseSerializers()[1]);
    ASSERT_TRUE(restoredJSON && restoredImage);
    EXPECT_EQ(restoredJSON->readingOptions(), 1u);
    EXPECT_EQ(restoredJSON->acceptableStatusCodes(), json->acceptableStatusCodes());
    EXPECT_EQ(restoredJSON->acceptableContentTypes(), json->acceptableContentTypes());
    EXPECT_EQ(restoredImage->imageScale(), 3);
    EXPECT_FALSE(restoredImage->automaticallyInflatesResponseImage());
    // Checks only that the restored compound has a set of acceptable codes at all, not which ones
    // are in it.
    EXPECT_FALSE(restoredCompound->acceptableStatusCodes() == std::nullopt);
}

}  // namespace
