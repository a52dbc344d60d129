/*
 * Checks the messages exchanged with Mingle in both directions: requests and responses packed onto
 * a pasteboard, and property lists read back into typed objects. Messages are stored in a
 * dictionary keyed by app id, so each test starts from a reset state with kAppId registered. The
 * exact-message tests pack through MGApi and compare the whole stored dictionary, so that an extra
 * key fails just as a missing one does. The limit tests call ReqToData directly and look only at
 * whether it accepts. The last test runs as an older system, where named pasteboards take the
 * place of the general one.
 */
#include "social/platforms/AppCommunicate.h"
#include "social/platforms/AppCommunicateData.h"
#include "tests/social/platforms/MingleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using mingletest::kAppId;

class AppCommunicateDataTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // Reset before as well as after the test: a message left on the pasteboard by earlier code
        // would otherwise be read as this test's own.
        mingletest::resetMingle();
        // Registration follows the reset. A fatal failure here makes gtest skip the test body, so
        // no test runs without its app id.
        ASSERT_TRUE(MGApi::registerApp(kAppId));
    }
    void TearDown() override
    {
        mingletest::resetMingle();
        MainLoopTest::TearDown();
    }

    // The message a request leaves for Mingle, as stored.
    static ns::Value storedMessage(const BaseReq& request)
    {
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
        // void. On failure a null value goes back and the caller's comparison fails as well.
        EXPECT_TRUE(MGApi::packReq(request));
        std::optional<ns::Value> all = mingletest::storedOnGeneralPasteboard();
        // Exactly one entry, also when a test packs several requests in turn: they share one app
        // id, so a later message takes the place of the earlier one.
        EXPECT_TRUE(all && all->size() == 1);
        return all ? all->value(kAppId, ns::Value()) : ns::Value();
    }

    // The view of a literal ends before its terminating zero, so "IMG" gives three bytes.
    static ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }
};

// Repeats a whole character, which std::string(n, c) can't do for one of several bytes: "中" taken
// 512 times is 512 UTF-16 units but 1536 bytes of UTF-8.
std::string repeated(std::string_view text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// The keys that media and text requests have in common. All values are strings, numbers and flags
// included. Login and response messages have no "scene" and so spell out their dictionaries
// themselves.
ns::Value common(const char* command, const char* scene)
{
    return { { "command", command }, { "returnFromApp", "0" }, { "result", "1" }, { "sdkver", "1.4.3" },
        { "scene", scene } };
}

// Each media kind travels as the flat keys Mingle reads, with the bytes
// inside the message under "fileData".
TEST_F(AppCommunicateDataTest, EachMediaKindIsStoredAsTheExactMessage)
{
    ns::Data thumb = mingletest::jpeg(40, 40);
    struct Case {
        const char* name;
        // Called inside the loop, so the object is made only when its case runs.
        std::function<std::shared_ptr<MGMediaObject>()> object;
        // Only what this kind adds; the common keys, title, description and thumb are merged in by
        // the loop.
        ns::Value keys;
    };
    const std::vector<Case> cases = {
        { "image",
            [&] {
                auto o = MGImageObject::object();
                o->imageData = bytes("IMG");
                o->imageUrl = "http://i/1.jpg";
                return o;
            },
            { { "objectType", "2" }, { "mediaUrl", "http://i/1.jpg" }, { "fileData", ns::makeData(bytes("IMG")) } } },
        { "music",
            [] {
                // The four addresses differ in their last digit, so two of them stored under each
                // other's key would show up in the comparison.
                auto o = MGMusicObject::object();
                o->musicUrl = "http://m/1";
                o->musicLowBandUrl = "http://m/2";
                o->musicDataUrl = "http://m/3";
                o->musicLowBandDataUrl = "http://m/4";
                return o;
            },
            { { "objectType", "3" }, { "mediaUrl", "http://m/1" }, { "mediaLowBandUrl", "http://m/2" },
                { "mediaDataUrl", "http://m/3" }, { "mediaLowBandDataUrl", "http://m/4" } } },
        { "video",
            [] {
                auto o = MGVideoObject::object();
                o->videoUrl = "http://v/1";
                o->videoLowBandUrl = "http://v/2";
                return o;
            },
            { { "objectType", "4" }, { "mediaUrl", "http://v/1" }, { "mediaLowBandUrl", "http://v/2" } } },
        { "web page",
            [] {
                auto o = MGWebpageObject::object();
                // The query and the Chinese character have to arrive unchanged, without percent
                // escapes.
                o->webpageUrl = "http://w/a?b=1&c=中";
                return o;
            },
            { { "objectType", "5" }, { "mediaUrl", "http://w/a?b=1&c=中" } } },
        { "file",
            [&] {
                auto o = MGFileObject::object();
                o->fileExtension = "pdf";
                o->fileData = bytes("%PDF");
                return o;
            },
            { { "objectType", "6" }, { "fileExt", "pdf" }, { "fileData", ns::makeData(bytes("%PDF")) } } },
        { "app",
            [&] {
                auto o = MGAppExtendObject::object();
                o->url = "http://a/1";
                o->extInfo = "ext";
                // Ten zero bytes show that the data is carried by its length and not cut at the
                // first zero.
                o->fileData = ns::Data(10, 0);
                return o;
            },
            { { "objectType", "7" }, { "mediaUrl", "http://a/1" }, { "extInfo", "ext" },
                { "fileData", ns::makeData(ns::Data(10, 0)) } } },
        { "emoticon",
            [&] {
                auto o = MGEmoticonObject::object();
                o->emoticonData = bytes("GIF89a");
                return o;
            },
            { { "objectType", "8" }, { "fileData", ns::makeData(bytes("GIF89a")) } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageToMGReq request;
        // This scene is stored as "1"; the text request in the next test leaves the scene alone
        // and is stored with "0".
        request.scene = MGSceneTimeline;
        request.message = MGMediaMessage::message();
        request.message->title = "标题";
        request.message->description = "描述";
        request.message->thumbData = thumb;
        request.message->mediaObject = c.object();
        ns::Value expected = common("1010", "1");
        expected["title"] = "标题";
        expected["description"] = "描述";
        expected["thumbData"] = ns::makeData(thumb);
        // Merges the keys of the kind into the shared ones, so the comparison covers the complete
        // message. For the video that means objectType "4" and two addresses, and no "fileData"
        // key.
        expected.update(c.keys);
        EXPECT_EQ(storedMessage(request), expected);
    }
}

TEST_F(AppCommunicateDataTest, TextLoginAndAnswerMessagesCarryTheirOwnKeys)
{
    SendMessageToMGReq text;
    // This flag makes the request a text message: command "1020" instead of "1010", with the text
    // itself stored under "title" and no "objectType".
    text.bText = true;
    text.text = "hello";
    text.openID = "o1";
    ns::Value expected = common("1020", "0");
    expected["title"] = "hello";
    expected["openID"] = "o1";
    EXPECT_EQ(storedMessage(text), expected);

    SendAuthReq login;
    login.scope = "snsapi_userinfo";
    login.state = "s1";
    // Built anew and not from common(), since a login message carries scope and state but no
    // scene.
    expected = { { "command", "1030" }, { "returnFromApp", "0" }, { "result", "1" }, { "sdkver", "1.4.3" },
        { "scope", "snsapi_userinfo" }, { "state", "s1" } };
    EXPECT_EQ(storedMessage(login), expected);

    // A response the application sends carries its errCode and "1".
    SendMessageToMGResp cancelled;
    // The code is written as the string "-2" under "result", where a request has "1".
    cancelled.errCode = MGErrCodeUserCancel;
    ASSERT_TRUE(MGApi::packResp(cancelled));
    ns::Value stored = mingletest::storedOnGeneralPasteboard()->value(kAppId, ns::Value());
    EXPECT_EQ(stored,
        (ns::Value { { "command", "2020" }, { "returnFromApp", "1" }, { "result", "-2" }, { "sdkver", "1.4.3" } }));

    // A payment request is not a message: nothing is stored.
    ui::Pasteboard::removePasteboardWithName(ui::Pasteboard::kGeneralName);
    // The response packed above was removed from the pasteboard first; otherwise the second check
    // would find it and fail.
    EXPECT_FALSE(MGApi::packReq(PayReq {}));
    EXPECT_FALSE(mingletest::storedOnGeneralPasteboard());
}

// Limits are taken at their boundaries: the last value that fits passes,
// one more is refused. Lengths count UTF-16 units, as Mingle does.
TEST_F(AppCommunicateDataTest, LimitsRefuseOneBeyondTheBoundary)
{
    // The smallest message that passes: a page with an address and nothing else. With the rest
    // valid, only the field under test can decide the outcome.
    auto page = [] {
        auto message = MGMediaMessage::message();
        auto object = MGWebpageObject::object();
        object->webpageUrl = "http://w/1";
        message->mediaObject = object;
        return message;
    };
    // Asks the conversion itself, without going through the pasteboard helpers, so the answer is
    // only whether the message is acceptable.
    auto mediaAccepted = [](const std::shared_ptr<MGMediaMessage>& message) {
        SendMessageToMGReq request;
        request.message = message;
        return AppCommunicateData().ReqToData(request);
    };
    using Edit = std::function<void(MGMediaMessage&, std::size_t)>;
    struct Limit {
        const char* field;
        std::size_t limit;
        Edit set;
    };
    // The cast holds because page() always puts a web page object into the message.
    auto url = [](MGMediaMessage& m) -> MGWebpageObject& { return static_cast<MGWebpageObject&>(*m.mediaObject); };
    // The title is made of three-byte characters on purpose: 512 of them pass although they take
    // 1536 bytes, so a check that counted bytes would fail here.
    const std::vector<Limit> limits = {
        { "title", 512, [](MGMediaMessage& m, std::size_t n) { m.title = repeated("中", n); } },
        { "description", 1024, [](MGMediaMessage& m, std::size_t n) { m.description = std::string(n, 'd'); } },
        { "mediaTagName", 64, [](MGMediaMessage& m, std::size_t n) { m.mediaTagName = std::string(n, 't'); } },
        { "messageExt", 2048, [](MGMediaMessage& m, std::size_t n) { m.messageExt = std::string(n, 'e'); } },
        { "messageAction", 2048, [](MGMediaMessage& m, std::size_t n) { m.messageAction = std::string(n, 'a'); } },
        { "webpageUrl", 10240,
            [&](MGMediaMessage& m, std::size_t n) { url(m).webpageUrl = "http://" + std::string(n - 7, 'u'); } },
    };
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.field);
        auto fits = page();
        limit.set(*fits, limit.limit);
        EXPECT_TRUE(mediaAccepted(fits));
        // A new page, not the one just accepted, so nothing but the extra unit differs between the
        // two.
        auto over = page();
        limit.set(*over, limit.limit + 1);
        EXPECT_FALSE(mediaAccepted(over));
    }

    // Objects: extInfo, file extension, data.
    auto app = [](std::size_t ext) {
        // The app object has neither an address nor data here; its extInfo alone is enough for it
        // to be accepted.
        auto m = MGMediaMessage::message();
        auto o = MGAppExtendObject::object();
        o->extInfo = std::string(ext, 'x');
        m->mediaObject = o;
        return m;
    };
    EXPECT_TRUE(mediaAccepted(app(2048)));
    EXPECT_FALSE(mediaAccepted(app(2049)));
    auto file = [](std::size_t ext, std::size_t size) {
        auto m = MGMediaMessage::message();
        auto o = MGFileObject::object();
        // With 0 the extension stays unset, which is not the same as setting an empty one.
        if (ext)
            o->fileExtension = std::string(ext, 'p');
        o->fileData = ns::Data(size, 1);
        m->mediaObject = o;
        return m;
    };
    EXPECT_TRUE(mediaAccepted(file(64, 1)));
    EXPECT_FALSE(mediaAccepted(file(65, 1)));
    EXPECT_TRUE(mediaAccepted(file(0, AppCommunicateData::kMaxDataBytes)));  // no extension is fine
    EXPECT_FALSE(mediaAccepted(file(0, AppCommunicateData::kMaxDataBytes + 1)));

    // The thumb: at most 32768 bytes of a picture that decodes.
    ns::Data thumb = mingletest::jpeg(16, 16);
    // The resize below may only add bytes. Were the picture larger than the limit, it would be cut
    // off and might no longer decode, and the test would fail for the wrong reason.
    ASSERT_LT(thumb.size(), AppCommunicateData::kMaxThumbBytes);
    thumb.resize(AppCommunicateData::kMaxThumbBytes, 0);  // bytes after the picture's end
    auto withThumb = [&](ns::Data bytes) {
        auto m = page();
        m->thumbData = std::move(bytes);
        return m;
    };
    EXPECT_TRUE(mediaAccepted(withThumb(thumb)));
    // One byte more, 32769 in all. The picture in front still decodes, so it is the size that gets
    // it refused.
    thumb.push_back(0);
    EXPECT_FALSE(mediaAccepted(withThumb(thumb)));
    // A hundred bytes are far below the limit, so here the refusal comes from the decoding.
    EXPECT_FALSE(mediaAccepted(withThumb(ns::Data(100, 7))));  // not a picture

    // Text messages: 1 to 10240 characters.
    for (auto [length, accepted] :
        std::vector<std::pair<std::size_t, bool>> { { 0, false }, { 1, true }, { 10240, true }, { 10241, false } }) {
        SendMessageToMGReq text;
        text.bText = true;
        text.text = std::string(length, 'w');
        EXPECT_EQ(AppCommunicateData().ReqToData(text), accepted) << length;
    }
    // Login: a scope (empty passes here), scope and state up to 1024.
    SendAuthReq login;
    // A fresh login has no scope set at all, which is refused, while the empty string set next is
    // accepted.
    EXPECT_FALSE(AppCommunicateData().ReqToData(login));
    login.scope = "";
    EXPECT_TRUE(AppCommunicateData().ReqToData(login));
    login.scope = std::string(1024, 's');
    login.state = std::string(1024, 's');
    EXPECT_TRUE(AppCommunicateData().ReqToData(login));
    // The scope stays at its accepted 1024, so the state alone tips the result.
    login.state = std::string(1025, 's');
    EXPECT_FALSE(AppCommunicateData().ReqToData(login));
}

TEST_F(AppCommunicateDataTest, MessagesWithoutAUsableObjectAreRefused)
{
    // An object type the conversion has no case for; it has to be refused and not stored without
    // its object keys.
    struct Foreign : MGMediaObject { };
    SendMessageToMGReq request;  // a fresh one: no message at all
    EXPECT_FALSE(AppCommunicateData().ReqToData(request));
    request.message = MGMediaMessage::message();
    EXPECT_FALSE(AppCommunicateData().ReqToData(request));
    // The steps build on one request, each supplying what the one before lacked: first a message,
    // then an object, then an object of an unknown type.
    request.message->mediaObject = MGWebpageObject::object();  // no URL, no data
    EXPECT_FALSE(AppCommunicateData().ReqToData(request));
    request.message->mediaObject = std::make_shared<Foreign>();
    EXPECT_FALSE(AppCommunicateData().ReqToData(request));
    // Nothing reaches the pasteboard, and the account waits for a later send.
    EXPECT_FALSE(MGApi::sendReq(&request));
    EXPECT_FALSE(mingletest::storedOnGeneralPasteboard());
}

// What Mingle writes is outside input: values of the wrong kind count as
// absent, and a message without a text command is no message.
TEST_F(AppCommunicateDataTest, ReadingChecksEveryValueKind)
{
    // "country" holds bytes where text belongs. It has to be dropped on its own, without spoiling
    // the valid values beside it.
    AppCommunicateData answer = AppCommunicateData::withPropertList(
        { { "command", "2010" }, { "result", "-2" }, { "language", "zh_CN" }, { "country", ns::makeData({ 1 }) } });
    auto response = std::dynamic_pointer_cast<SendMessageToMGResp>(answer.DataToResp());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errCode, -2);
    EXPECT_EQ(response->lang, "zh_CN");
    EXPECT_FALSE(response->country);
    EXPECT_TRUE(answer.returnFromApp());  // missing counts as a return

    // Three ways to have no text command: a number instead of a string, no command key, and an
    // array where a dictionary is expected. All of them end up as command 0 with no property list.
    for (const ns::Value& message :
        { ns::Value { { "command", 2010 } }, ns::Value { { "result", "0" } }, ns::Value::array() }) {
        AppCommunicateData record = AppCommunicateData::withPropertList(message);
        EXPECT_EQ(record.command(), 0u);
        EXPECT_FALSE(record.propertList());
        EXPECT_FALSE(record.DataToResp());
    }
    // "result" without a number reads as 0; a 2020 answer carries errCode only.
    auto shortAnswer = std::dynamic_pointer_cast<SendMessageToMGResp>(AppCommunicateData::withPropertList(
        { { "command", "2020" }, { "result", ns::Value::array() },
            { "language", "en" } }).DataToResp());
    ASSERT_TRUE(shortAnswer);
    EXPECT_EQ(shortAnswer->errCode, 0);
    // The language was in the message, but a 2020 answer does not pass it on, unlike the 2010
    // answer above.
    EXPECT_FALSE(shortAnswer->lang);

    // Mingle's show request is taken only for an app object.
    ns::Value show = { { "command", "1010" }, { "objectType", "7" }, { "extInfo", "ext" }, { "title", "t" } };
    // The same command that goes out as a media message comes in as a request to show one.
    auto showReq =
        std::dynamic_pointer_cast<ShowMessageFromMGReq>(AppCommunicateData::withPropertList(show).DataToReq());
    ASSERT_TRUE(showReq);
    auto app = std::dynamic_pointer_cast<MGAppExtendObject>(showReq->message->mediaObject);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->extInfo, "ext");
    // "5" is the web page kind, valid when sending but not taken for a show request.
    show["objectType"] = "5";
    EXPECT_FALSE(AppCommunicateData::withPropertList(show).DataToReq());
    // "9" is none of the kinds packed above, "2" to "8", so not even the media message can be
    // built.
    show["objectType"] = "9";
    EXPECT_FALSE(AppCommunicateData::withPropertList(show).mediaMessage());
}

TEST_F(AppCommunicateDataTest, BeforeSystemSevenNamedPasteboardsKeepOtherAppsAndCarryTheBytes)
{
    // The reset runs again with an older version, and the app id is registered anew after it.
    mingletest::resetMingle("6.1.3");
    ASSERT_TRUE(MGApi::registerApp(kAppId));
    // Another app's entry, on the shared pasteboard before ours is written. Packing has to merge
    // with it; replacing the whole dictionary would lose that app's message.
    ns::Value other = { { "mgOther", { { "command", "2020" } } } };
    ui::Pasteboard::pasteboardWithName("mingle_data", true)
        ->setData(*MingleApiUtil::dataFromPropertyList(other), "content");

    SendMessageToMGReq request;
    request.message = MGMediaMessage::message();
    auto image = MGImageObject::object();
    image->imageData = bytes("IMG");
    request.message->mediaObject = image;
    ASSERT_TRUE(MGApi::packReq(request));
    EXPECT_FALSE(mingletest::storedOnGeneralPasteboard());

    // Passing false asks for an existing pasteboard without creating it, so finding one shows that
    // packReq made it.
    auto file = ui::Pasteboard::pasteboardWithName("mingle_file", false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->dataForPasteboardType("content"), bytes("IMG"));
    std::optional<ns::Value> all = AppCommunicate::propertyListForAllApp();
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->contains("mgOther"));
    // The bytes lie on the file pasteboard instead, so the dictionary must not carry them a second
    // time.
    EXPECT_FALSE((*all)[kAppId].contains("fileData"));
    EXPECT_FALSE(AppCommunicate::propertyListForAllApp());  // reading took it

    // A message without bytes leaves the file pasteboard empty.
    SendMessageToMGReq text;
    text.bText = true;
    text.text = "t";
    ASSERT_TRUE(MGApi::packReq(text));
    // The handle from above sees the later write. If the file pasteboard were left alone, the
    // image bytes of the previous message would still lie beside this text message.
    EXPECT_EQ(file->dataForPasteboardType("content"), ns::Data {});

    // Reading takes the entry of our own app id, not the first one.
    ui::Pasteboard::pasteboardWithName("mingle_data", true)
        ->setData(*MingleApiUtil::dataFromPropertyList(
                      { { "mg0another", { { "command", "2010" } } }, { kAppId, { { "command", "2000" } } } }),
            "content");
    // The foreign entry is listed first and has command 2010, so a result of 2000 can only come
    // from the entry under kAppId.
    std::optional<AppCommunicateData> message = AppCommunicate::appCommunicateDataForAppID(kAppId);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->command(), 2000u);
}

}  // namespace
