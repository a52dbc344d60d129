/*
 * Turns typed requests and answers into one flat message dictionary and back. Encoding starts a
 * fresh dictionary with the common fields, then adds those of the request's or answer's class.
 * Decoding begins with withPropertList, which keeps the dictionary and copies its common fields
 * into members; DataToReq, DataToResp and the single readers then choose their case by m_command.
 * Media objects pass through a flat intermediate form in both directions, so the key names do not
 * depend on the object's class.
 */
#include "social/platforms/AppCommunicateData.h"

#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "social/platforms/MingleApiUtil.h"

#include <string>

namespace {

// Limits count UTF-16 units, not the bytes of the stored text, so a character that needs a
// surrogate pair counts as 2. An absent text has length 0 and passes an upper limit.
std::size_t lengthOf(const MGText& text) { return text ? ns::utf16Length(*text) : 0; }

std::size_t sizeOf(const MGBytes& data) { return data ? data->size() : 0; }

bool present(const MGText& text) { return text && !text->empty(); }

bool present(const MGBytes& data) { return data && !data->empty(); }

// The media object spread over the message keys; nullopt for a class that
// is not one of the seven kinds.
std::optional<MGMediaInternalMessage> flatten(const MGMediaObject* object)
{
    // Different kinds share fields: mediaUrl holds the address of a picture, song, video, page or
    // app, and fileData the bytes of a picture, file, app or emoticon. objectType must therefore
    // travel with them, or unflatten could not tell which class to rebuild.
    MGMediaInternalMessage flat;
    if (auto* image = dynamic_cast<const MGImageObject*>(object)) {
        flat.objectType = AppCommunicateData::kImage;
        flat.mediaUrl = image->imageUrl;
        flat.fileData = image->imageData;
    } else if (auto* music = dynamic_cast<const MGMusicObject*>(object)) {
        flat.objectType = AppCommunicateData::kMusic;
        flat.mediaUrl = music->musicUrl;
        flat.mediaLowBandUrl = music->musicLowBandUrl;
        flat.mediaDataUrl = music->musicDataUrl;
        flat.mediaLowBandDataUrl = music->musicLowBandDataUrl;
    } else if (auto* video = dynamic_cast<const MGVideoObject*>(object)) {
        flat.objectType = AppCommunicateData::kVideo;
        flat.mediaUrl = video->videoUrl;
        flat.mediaLowBandUrl = video->videoLowBandUrl;
    } else if (auto* page = dynamic_cast<const MGWebpageObject*>(object)) {
        flat.objectType = AppCommunicateData::kWebpage;
        flat.mediaUrl = page->webpageUrl;
    } else if (auto* file = dynamic_cast<const MGFileObject*>(object)) {
        flat.objectType = AppCommunicateData::kFile;
        flat.fileExt = file->fileExtension;
        flat.fileData = file->fileData;
    } else if (auto* app = dynamic_cast<const MGAppExtendObject*>(object)) {
        flat.objectType = AppCommunicateData::kAppExtend;
        flat.mediaUrl = app->url;
        flat.extInfo = app->extInfo;
        flat.fileData = app->fileData;
    } else if (auto* emoticon = dynamic_cast<const MGEmoticonObject*>(object)) {
        flat.objectType = AppCommunicateData::kEmoticon;
        flat.fileData = emoticon->emoticonData;
    } else {
        return std::nullopt;
    }
    return flat;
}

// The media object of a kind from its flat fields; nullptr for a kind
// outside 2 to 8.
std::shared_ptr<MGMediaObject> unflatten(const MGMediaInternalMessage& flat)
{
    // The reverse of flatten, field for field. Fields the kind does not use are dropped, and
    // neither limits nor content are checked, so a picture with neither address nor bytes still
    // yields an object.
    switch (flat.objectType) {
    case AppCommunicateData::kImage: {
        auto image = MGImageObject::object();
        image->imageUrl = flat.mediaUrl;
        image->imageData = flat.fileData;
        return image;
    }
    case AppCommunicateData::kMusic: {
        auto music = MGMusicObject::object();
        music->musicUrl = flat.mediaUrl;
        music->musicLowBandUrl = flat.mediaLowBandUrl;
        music->musicDataUrl = flat.mediaDataUrl;
        music->musicLowBandDataUrl = flat.mediaLowBandDataUrl;
        return music;
    }
    case AppCommunicateData::kVideo: {
        auto video = MGVideoObject::object();
        video->videoUrl = flat.mediaUrl;
        video->videoLowBandUrl = flat.mediaLowBandUrl;
        return video;
    }
    case AppCommunicateData::kWebpage: {
        auto page = MGWebpageObject::object();
        page->webpageUrl = flat.mediaUrl;
        return page;
    }
    case AppCommunicateData::kFile: {
        auto file = MGFileObject::object();
        file->fileExtension = flat.fileExt;
        file->fileData = flat.fileData;
        return file;
    }
    case AppCommunicateData::kAppExtend: {
        auto app = MGAppExtendObject::object();
        app->url = flat.mediaUrl;
        app->extInfo = flat.extInfo;
        app->fileData = flat.fileData;
        return app;
    }
    case AppCommunicateData::kEmoticon: {
        auto emoticon = MGEmoticonObject::object();
        emoticon->emoticonData = flat.fileData;
        return emoticon;
    }
    default: return nullptr;
    }
}

bool withinObjectLimits(const MGMediaInternalMessage& flat)
{
    for (const MGText* url : { &flat.mediaUrl, &flat.mediaLowBandUrl, &flat.mediaDataUrl, &flat.mediaLowBandDataUrl })
        if (lengthOf(*url) > AppCommunicateData::kMaxUrl)
            return false;
    return lengthOf(flat.extInfo) <= AppCommunicateData::kMaxExt
        && lengthOf(flat.fileExt) <= AppCommunicateData::kMaxFileExt
        && sizeOf(flat.fileData) <= AppCommunicateData::kMaxDataBytes;
}

// At least one main field has to be filled. A file with only an extension, or music with only its
// low-band or data addresses, counts as empty and is refused by both MakeLinkObject and
// mediaInternalMessage.
bool hasContent(const MGMediaInternalMessage& flat)
{
    return present(flat.mediaUrl) || present(flat.fileData) || present(flat.extInfo);
}

bool decodableImage(const ns::Data& data) { return cg::Image::decode(data).has_value(); }

}  // namespace

// ---- Common fields -----------------------------------------------------------

AppCommunicateData AppCommunicateData::withPropertList(const ns::Value& message)
{
    AppCommunicateData record;
    record.m_result = 0;
    // The command has to be text, as setNumber writes it. A real number under that key is treated
    // as no command, and the record comes back without the dictionary.
    const ns::Value* command = message.is_object() ? ns::find(message, "command") : nullptr;
    if (!command || !command->is_string())
        return record;
    // Stored before the fields below are read, because text() looks them up in m_dictionary.
    record.m_dictionary = message;
    record.m_command = static_cast<std::uint32_t>(ns::intValue(*command));
    record.m_conversationAccount = record.text("account");
    MGText returnFromApp = record.text("returnFromApp");
    // A missing flag counts as yes; of the texts only "1" does, so "0" and "true" both give false.
    record.m_returnFromApp = !returnFromApp || *returnFromApp == "1";
    record.m_openID = record.text("openID");
    record.m_sdkVer = record.text("sdkver");
    record.m_lang = record.text("language");
    record.m_country = record.text("country");
    if (MGText result = record.text("result"))
        record.m_result = ns::intValue(ns::Value(*result));
    if (MGText scene = record.text("scene"))
        record.m_scene = ns::intValue(ns::Value(*scene));
    return record;
}

void AppCommunicateData::initCommonField(std::uint32_t command)
{
    // Has to run before other fields are set, since it replaces the dictionary and with it
    // whatever an earlier encoding left there. The flag, result and account are read from the
    // members now, so changing them afterwards does not alter the message.
    m_command = command;
    m_dictionary = ns::Value::object();
    setNumber("command", command);
    setText("returnFromApp", std::string(m_returnFromApp ? "1" : "0"));
    setNumber("result", m_result);
    setText("account", m_conversationAccount);
    setText("sdkver", std::string(kSDKVersion));
}

bool AppCommunicateData::MakeCommand(std::uint32_t command)
{
    initCommonField(command);
    return true;
}

void AppCommunicateData::setText(const char* key, const MGText& value)
{
    if (value && m_dictionary)
        (*m_dictionary)[key] = *value;
}

// Numbers travel as decimal text, 7 as "7", because the decoder reads them through text(), which
// accepts strings only.
void AppCommunicateData::setNumber(const char* key, long long value) { setText(key, std::to_string(value)); }

void AppCommunicateData::setBytes(const char* key, const MGBytes& value)
{
    if (value && m_dictionary)
        (*m_dictionary)[key] = ns::makeData(*value);
}

void AppCommunicateData::putMediaData(const MGBytes& data)
{
    // Empty bytes are dropped like absent ones. From system version 7 the bytes go into the
    // dictionary and m_fileData stays as it was; before that they are kept out of it, for
    // AppCommunicate to put on the separate file pasteboard.
    if (!present(data))
        return;
    if (MingleApiUtil::isiOS7plus())
        setBytes("fileData", data);
    else
        m_fileData = data;
}

void AppCommunicateData::setLanguageAndCountry(const MGText& lang, const MGText& country)
{
    setText("language", lang);
    setText("country", country);
}

MGText AppCommunicateData::text(const char* key) const
{
    // The type check makes a value of another type read like a missing key, so callers have one
    // failure case to handle.
    const ns::Value* value = m_dictionary ? ns::find(*m_dictionary, key) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

MGBytes AppCommunicateData::bytes(const char* key) const
{
    const ns::Value* value = m_dictionary ? ns::find(*m_dictionary, key) : nullptr;
    if (!value || !value->is_binary())
        return std::nullopt;
    return ns::dataOf(*value);
}

// ---- Encoding ----------------------------------------------------------------

bool AppCommunicateData::ReqToData(const BaseReq& request, const MGMediaInternalMessage* internal)
{
    // The request's class selects the command. The dictionary is started before the content is
    // checked, so after a refusal it already holds the common fields and must not be sent. An
    // unknown class returns false with the record untouched.
    if (auto* auth = dynamic_cast<const SendAuthReq*>(&request)) {
        initCommonField(kAuthRequest);
        return MakeAuthRequest(auth->scope, auth->state);
    }
    if (auto* send = dynamic_cast<const SendMessageToMGReq*>(&request)) {
        bool encoded;
        if (send->bText) {
            initCommonField(kTextMessage);
            encoded = MakeTextMessage(send->text);
        } else {
            initCommonField(kMediaMessage);
            encoded = MakeMediaMessage(send->message.get());
        }
        // Written even when the content was refused; only the returned flag tells the caller
        // whether the message is complete.
        setNumber("scene", send->scene);
        setText("openID", send->openID);
        return encoded;
    }
    if (auto* get = dynamic_cast<const GetMessageFromMGReq*>(&request)) {
        initCommonField(kGetMessageRequest);
        setText("openID", get->openID);
        setLanguageAndCountry(get->lang, get->country);
        return true;
    }
    if (auto* show = dynamic_cast<const ShowMessageFromMGReq*>(&request)) {
        initCommonField(kMediaMessage);
        // The result is not looked at: without an internal message the request still succeeds,
        // holding the common fields and whichever of open id, language and country are set.
        MakeMediaInternalMessage(internal);
        setText("openID", show->openID);
        setLanguageAndCountry(show->lang, show->country);
        return true;
    }
    if (auto* launch = dynamic_cast<const LaunchFromMGReq*>(&request)) {
        initCommonField(kLaunchRequest);
        MakeMediaInternalMessage(internal);
        setText("openID", launch->openID);
        setLanguageAndCountry(launch->lang, launch->country);
        return true;
    }
    return false;
}

bool AppCommunicateData::RespToData(const BaseResp& response)
{
    if (auto* auth = dynamic_cast<const SendAuthResp*>(&response)) {
        initCommonField(kAuthAnswer);
        return MakeAuthResp(*auth);
    }
    if (auto* get = dynamic_cast<const GetMessageFromMGResp*>(&response)) {
        // An answer carrying content uses the same commands as a SendMessageToMGReq carrying it,
        // so the command alone does not tell the two apart.
        if (get->bText) {
            initCommonField(kTextMessage);
            return MakeTextMessage(get->text);
        }
        initCommonField(kMediaMessage);
        return MakeMediaMessage(get->message.get());
    }
    if (dynamic_cast<const ShowMessageFromMGResp*>(&response)) {
        initCommonField(kShowMessageAnswer);
        return true;
    }
    if (auto* send = dynamic_cast<const SendMessageToMGResp*>(&response)) {
        initCommonField(kSendMessageAnswerShort);
        setLanguageAndCountry(send->lang, send->country);
        return true;
    }
    return false;
}

bool AppCommunicateData::MakeAuthRequest(const MGText& scope, const MGText& state)
{
    // The scope must be there, though an empty one passes; the state may be absent. Both are
    // checked before either is written, so a refusal adds neither.
    if (!scope || lengthOf(scope) > kMaxScopeOrState || lengthOf(state) > kMaxScopeOrState)
        return false;
    setText("scope", scope);
    setText("state", state);
    return true;
}

bool AppCommunicateData::MakeAuthResp(const SendAuthResp& response)
{
    if (lengthOf(response.state) > kMaxScopeOrState)
        return false;
    setText("state", response.state);
    return true;
}

bool AppCommunicateData::MakeTextMessage(const MGText& text)
{
    if (!present(text) || lengthOf(text) > kMaxText)
        return false;
    // The text travels under "title", the key textMessage reads, but is held to kMaxText and not
    // to kMaxTitle.
    setText("title", text);
    return true;
}

bool AppCommunicateData::MakeMediaMessage(const MGMediaMessage* message)
{
    if (!message)
        return false;
    if (lengthOf(message->title) > kMaxTitle || lengthOf(message->description) > kMaxDescription)
        return false;
    // The size test comes first, so oversized bytes are never decoded. A thumbnail is optional,
    // but one that is set has to decode as an image or the whole message is refused.
    if (message->thumbData && (message->thumbData->size() > kMaxThumbBytes || !decodableImage(*message->thumbData)))
        return false;
    if (lengthOf(message->mediaTagName) > kMaxTagName || lengthOf(message->messageExt) > kMaxExt
        || lengthOf(message->messageAction) > kMaxExt)
        return false;
    setText("title", message->title);
    setText("description", message->description);
    setBytes("thumbData", message->thumbData);
    setText("mediaTagName", message->mediaTagName);
    setText("messageExt", message->messageExt);
    setText("messageAction", message->messageAction);
    // The object is checked last, so a refusal here leaves the fields above already in the
    // dictionary.
    return MakeLinkObject(message->mediaObject.get());
}

bool AppCommunicateData::MakeLinkObject(const MGMediaObject* object)
{
    std::optional<MGMediaInternalMessage> flat = object ? flatten(object) : std::nullopt;
    if (!flat || !hasContent(*flat) || !withinObjectLimits(*flat))
        return false;
    setNumber("objectType", flat->objectType);
    setText("mediaUrl", flat->mediaUrl);
    setText("mediaLowBandUrl", flat->mediaLowBandUrl);
    setText("mediaDataUrl", flat->mediaDataUrl);
    setText("mediaLowBandDataUrl", flat->mediaLowBandDataUrl);
    setText("extInfo", flat->extInfo);
    setText("fileExt", flat->fileExt);
    putMediaData(flat->fileData);
    return true;
}

bool AppCommunicateData::MakeMediaInternalMessage(const MGMediaInternalMessage* message)
{
    if (!message)
        return false;
    // A dictionary that is already started keeps its command, which is how a launch request stays
    // a launch request when ReqToData adds these fields to it. Without one, the record becomes a
    // media message.
    if (!m_dictionary)
        initCommonField(kMediaMessage);
    setText("title", message->title);
    setText("description", message->description);
    setBytes("thumbData", message->thumbData);
    setNumber("objectType", message->objectType);
    setText("mediaTagName", message->mediaTagName);
    setText("messageExt", message->messageExt);
    setText("messageAction", message->messageAction);
    setText("mediaUrl", message->mediaUrl);
    setText("mediaLowBandUrl", message->mediaLowBandUrl);
    setText("mediaDataUrl", message->mediaDataUrl);
    setText("mediaLowBandDataUrl", message->mediaLowBandDataUrl);
    setText("extInfo", message->extInfo);
    setText("fileExt", message->fileExt);
    putMediaData(message->fileData);
    return true;
}

// ---- Decoding ----------------------------------------------------------------

std::shared_ptr<BaseReq> AppCommunicateData::DataToReq() const
{
    switch (m_command) {
    case kLaunchRequest: {
        auto launch = std::make_shared<LaunchFromMGReq>();
        launch->openID = m_openID;
        launch->lang = m_lang;
        launch->country = m_country;
        launch->message = mediaMessage();
        return launch;
    }
    case kGetMessageRequest: {
        auto get = std::make_shared<GetMessageFromMGReq>();
        get->openID = m_openID;
        get->lang = m_lang;
        get->country = m_country;
        return get;
    }
    case kMediaMessage: {
        std::shared_ptr<MGMediaMessage> message = mediaMessage();
        // Only an app-extend object is passed on as a message to show. A picture or web page under
        // the same command gives nullptr and has to be read with mediaMessage or
        // mediaInternalMessage.
        if (!message || !dynamic_cast<const MGAppExtendObject*>(message->mediaObject.get()))
            return nullptr;
        auto show = std::make_shared<ShowMessageFromMGReq>();
        show->openID = m_openID;
        show->message = std::move(message);
        show->lang = m_lang;
        show->country = m_country;
        return show;
    }
    default: return nullptr;
    }
}

std::shared_ptr<BaseResp> AppCommunicateData::DataToResp() const
{
    // In a received record m_result comes from the "result" text, so a message without one reads
    // as error code 0.
    switch (m_command) {
    case kSendMessageAnswer: {
        auto send = std::make_shared<SendMessageToMGResp>();
        send->errCode = m_result;
        send->lang = m_lang;
        send->country = m_country;
        return send;
    }
    case kSendMessageAnswerShort: {
        auto send = std::make_shared<SendMessageToMGResp>();
        send->errCode = m_result;
        return send;
    }
    case kAuthAnswer: {
        auto auth = std::make_shared<SendAuthResp>();
        auth->errCode = m_result;
        return auth;
    }
    default: return nullptr;
    }
}

std::optional<MGAuthInternal> AppCommunicateData::authRequest() const
{
    // Received values go through the same tests as in MakeAuthRequest, since the sender is another
    // program and need not have made them.
    if (!m_dictionary || m_command != kAuthRequest)
        return std::nullopt;
    MGAuthInternal auth { text("scope"), text("state") };
    if (!auth.scope || lengthOf(auth.scope) > kMaxScopeOrState || lengthOf(auth.state) > kMaxScopeOrState)
        return std::nullopt;
    return auth;
}

std::shared_ptr<SendAuthResp> AppCommunicateData::authResp() const
{
    if (!m_dictionary || m_command != kAuthRequest)
        return nullptr;
    auto auth = std::make_shared<SendAuthResp>();
    auth->state = text("state");
    if (lengthOf(auth->state) > kMaxScopeOrState)
        return nullptr;
    return auth;
}

MGText AppCommunicateData::textMessage() const
{
    if (!m_dictionary || m_command != kTextMessage)
        return std::nullopt;
    MGText title = text("title");
    // An absent title and one over the limit both give nullopt, while an empty text is returned as
    // it is, although MakeTextMessage would refuse to send one.
    if (lengthOf(title) > kMaxText)
        return std::nullopt;
    return title;
}

std::shared_ptr<MGMediaMessage> AppCommunicateData::mediaMessage() const
{
    if (!m_dictionary)
        return nullptr;
    // A launch needs no media kind, so it is handled before objectType is asked for; without this
    // branch it would end in nullptr at the next command test.
    if (m_command == kLaunchRequest) {
        auto message = MGMediaMessage::message();
        message->messageExt = text("messageExt");
        message->messageAction = text("messageAction");
        return message;
    }
    if (m_command != kMediaMessage)
        return nullptr;
    MGText objectType = text("objectType");
    if (!objectType)
        return nullptr;
    MGMediaInternalMessage flat;
    // The kind arrives as text: "5" becomes 5, while "1" or "9" is turned away by unflatten
    // because the kinds run from 2 to 8.
    flat.objectType = static_cast<std::uint32_t>(ns::intValue(ns::Value(*objectType)));
    flat.mediaUrl = text("mediaUrl");
    flat.mediaLowBandUrl = text("mediaLowBandUrl");
    flat.mediaDataUrl = text("mediaDataUrl");
    flat.mediaLowBandDataUrl = text("mediaLowBandDataUrl");
    flat.extInfo = text("extInfo");
    flat.fileExt = text("fileExt");
    // The bytes are taken from the member on both routes, since AppCommunicate sets them after
    // withPropertList, from the file pasteboard or from the "fileData" entry. Reading the message
    // before that gives an object without its bytes.
    flat.fileData = m_fileData;
    std::shared_ptr<MGMediaObject> object = unflatten(flat);
    if (!object)
        return nullptr;
    auto message = MGMediaMessage::message();
    message->title = text("title");
    message->description = text("description");
    message->thumbData = bytes("thumbData");
    message->mediaTagName = text("mediaTagName");
    message->messageExt = text("messageExt");
    message->messageAction = text("messageAction");
    message->mediaObject = std::move(object);
    return message;
}

std::shared_ptr<MGMediaInternalMessage> AppCommunicateData::mediaInternalMessage() const
{
    // The flat twin of mediaMessage. It keeps the kind's number without mapping it to a class, so
    // an unknown kind is not refused here, but it does apply the limits and the content rule. A
    // launch message gives nullptr.
    if (!m_dictionary || m_command != kMediaMessage)
        return nullptr;
    MGText objectType = text("objectType");
    if (!objectType)
        return nullptr;
    auto flat = MGMediaInternalMessage::message();
    flat->title = text("title");
    flat->description = text("description");
    flat->thumbData = bytes("thumbData");
    flat->mediaTagName = text("mediaTagName");
    flat->messageExt = text("messageExt");
    flat->messageAction = text("messageAction");
    flat->objectType = static_cast<std::uint32_t>(ns::intValue(ns::Value(*objectType)));
    flat->mediaUrl = text("mediaUrl");
    flat->mediaLowBandUrl = text("mediaLowBandUrl");
    flat->mediaDataUrl = text("mediaDataUrl");
    flat->mediaLowBandDataUrl = text("mediaLowBandDataUrl");
    flat->extInfo = text("extInfo");
    flat->fileExt = text("fileExt");
    flat->fileData = m_fileData;
    // Tested on the finished message, so a single field over its limit discards all of it; a title
    // of exactly kMaxTitle units passes. The thumbnail is measured but not decoded, unlike in
    // MakeMediaMessage.
    if (lengthOf(flat->title) > kMaxTitle || lengthOf(flat->description) > kMaxDescription
        || sizeOf(flat->thumbData) > kMaxThumbBytes || lengthOf(flat->mediaTagName) > kMaxTagName
        || lengthOf(flat->messageExt) > kMaxExt || lengthOf(flat->messageAction) > kMaxExt || !withinObjectLimits(*flat)
        || !hasContent(*flat))
        return nullptr;
    return flat;
}
