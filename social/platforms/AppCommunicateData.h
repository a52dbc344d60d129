#pragma once
// One message between the application and Mingle: the message dictionary
// (text values, numbers as decimal text, data values for the thumb and the
// media object's bytes) and the record fields read from it or written
// into it. ReqToData and RespToData encode the application's records and
// refuse whatever breaks a length limit; DataToReq and DataToResp build the
// records of a message read from Mingle.
//
// A message read from the pasteboard is outside input: every value is
// type-checked, and a value of the wrong kind counts as absent.

#include "platform/foundation/Value.h"
#include "social/platforms/MGApiObject.h"
#include "social/platforms/MGInternalRecords.h"

#include <cstdint>
#include <memory>
#include <optional>

class AppCommunicateData {
public:
    // Command numbers on the wire.
    enum Command : std::uint32_t {
        kMediaMessage = 1010,
        kTextMessage = 1020,
        kAuthRequest = 1030,
        kShowMessageAnswer = 1070,
        kGetMessageRequest = 2000,
        kSendMessageAnswer = 2010,
        kSendMessageAnswerShort = 2020,
        kAuthAnswer = 2030,
        kLaunchRequest = 2040,
    };

    // Media object kinds ("objectType").
    enum ObjectType : std::uint32_t {
        kImage = 2,
        kMusic = 3,
        kVideo = 4,
        kWebpage = 5,
        kFile = 6,
        kAppExtend = 7,
        kEmoticon = 8
    };

    // Limits, in characters (UTF-16 units) or bytes.
    static constexpr std::size_t kMaxText = 10240;
    static constexpr std::size_t kMaxTitle = 512;
    static constexpr std::size_t kMaxDescription = 1024;
    static constexpr std::size_t kMaxThumbBytes = 32768;
    static constexpr std::size_t kMaxTagName = 64;
    static constexpr std::size_t kMaxExt = 2048;  // messageExt, messageAction, extInfo
    static constexpr std::size_t kMaxUrl = 10240;
    static constexpr std::size_t kMaxFileExt = 64;
    static constexpr std::size_t kMaxDataBytes = 10485760;
    static constexpr std::size_t kMaxScopeOrState = 1024;

    static constexpr const char* kSDKVersion = "1.4.3";

    // An empty record: command 0, no dictionary, result 1.
    AppCommunicateData() = default;
    // A record read from a message dictionary: result 0 unless it says.
    static AppCommunicateData withPropertList(const ns::Value& message);

    // The message dictionary; nullopt before a command is set or read.
    const std::optional<ns::Value>& propertList() const { return m_dictionary; }

    void initCommonField(std::uint32_t command);
    bool MakeCommand(std::uint32_t command);

    bool ReqToData(const BaseReq& request) { return ReqToData(request, nullptr); }
    bool ReqToData(const BaseReq& request, const MGMediaInternalMessage* internal);
    bool RespToData(const BaseResp& response);
    std::shared_ptr<BaseReq> DataToReq() const;
    std::shared_ptr<BaseResp> DataToResp() const;

    // Writers of the message body: false, and nothing more written, at the
    // first limit broken.
    bool MakeAuthRequest(const MGText& scope, const MGText& state);
    bool MakeAuthResp(const SendAuthResp& response);
    bool MakeTextMessage(const MGText& text);
    bool MakeMediaMessage(const MGMediaMessage* message);
    bool MakeLinkObject(const MGMediaObject* object);
    bool MakeMediaInternalMessage(const MGMediaInternalMessage* message);

    // Readers of the message body.
    std::optional<MGAuthInternal> authRequest() const;
    std::shared_ptr<SendAuthResp> authResp() const;
    MGText textMessage() const;
    std::shared_ptr<MGMediaMessage> mediaMessage() const;
    std::shared_ptr<MGMediaInternalMessage> mediaInternalMessage() const;

    std::uint32_t command() const { return m_command; }
    const MGText& openID() const { return m_openID; }
    void setOpenID(MGText value) { m_openID = std::move(value); }
    const MGText& sdkVer() const { return m_sdkVer; }
    void setSdkVer(MGText value) { m_sdkVer = std::move(value); }
    const MGText& lang() const { return m_lang; }
    void setLang(MGText value) { m_lang = std::move(value); }
    const MGText& country() const { return m_country; }
    void setCountry(MGText value) { m_country = std::move(value); }
    const MGBytes& fileData() const { return m_fileData; }
    void setFileData(MGBytes data) { m_fileData = std::move(data); }
    const MGText& conversationAccount() const { return m_conversationAccount; }
    void setConversationAccount(MGText account) { m_conversationAccount = std::move(account); }
    bool returnFromApp() const { return m_returnFromApp; }
    void setReturnFromApp(bool value) { m_returnFromApp = value; }
    int result() const { return m_result; }
    void setResult(int value) { m_result = value; }
    int scene() const { return m_scene; }
    void setScene(int value) { m_scene = value; }

private:
    void setText(const char* key, const MGText& value);
    void setNumber(const char* key, long long value);
    void setBytes(const char* key, const MGBytes& value);
    void putMediaData(const MGBytes& data);
    void setLanguageAndCountry(const MGText& lang, const MGText& country);
    MGText text(const char* key) const;
    MGBytes bytes(const char* key) const;

    std::uint32_t m_command { 0 };
    std::optional<ns::Value> m_dictionary;
    MGBytes m_fileData;
    bool m_returnFromApp { false };
    MGText m_conversationAccount;
    int m_result { 1 };
    int m_scene { 0 };
    MGText m_openID;
    MGText m_sdkVer;
    MGText m_lang;
    MGText m_country;
};
