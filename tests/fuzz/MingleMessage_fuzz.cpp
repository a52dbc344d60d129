// What the Mingle app hands back: a message read from the pasteboard (a
// binary property list of {app id: message}) and the query of an answer
// URL. Every record read from a message must encode again or be refused
// cleanly, and query values must be valid text.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"
#include "social/platforms/AppCommunicateData.h"
#include "social/platforms/MGApi.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

namespace {

void readMessage(const ns::Value& message)
{
    AppCommunicateData record = AppCommunicateData::withPropertList(message);
    if (record.command() != 0 && !record.propertList())
        std::abort();
    (void)record.DataToReq();
    (void)record.DataToResp();
    (void)record.authRequest();
    (void)record.authResp();
    (void)record.textMessage();
    (void)record.mediaInternalMessage();
    if (std::shared_ptr<MGMediaMessage> media = record.mediaMessage()) {
        AppCommunicateData again;
        again.initCommonField(AppCommunicateData::kMediaMessage);
        if (again.MakeMediaMessage(media.get()) && !again.propertList())
            std::abort();
    }
}

}  // namespace

BRENMOOR_FUZZ_TARGET(MingleMessage)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, value] : MGApi::parseURLParams(text))
        if (!ns::isValidUtf8(key) || !ns::isValidUtf8(value))
            std::abort();
    std::optional<ns::Value> stored = ns::PropertyList::propertyListWithData(text);
    if (!stored)
        return 0;
    fuzzsupport::mustSerialise(*stored);
    if (stored->is_object())
        for (const auto& [appId, message] : stored->items())
            readMessage(message);
    readMessage(*stored);
    return 0;
}
