#pragma once
// Flat records of the Mingle transport: a media message with its object
// already spread over the message keys (the application's own show and
// launch messages), and a login request's scope and state.

#include "social/platforms/MGMediaObject.h"

#include <cstdint>

struct MGMediaInternalMessage {
    static std::shared_ptr<MGMediaInternalMessage> message() { return std::make_shared<MGMediaInternalMessage>(); }
    MGText title;
    MGText description;
    MGBytes thumbData;
    MGText mediaTagName;
    MGText messageExt;
    MGText messageAction;
    std::uint32_t objectType { 0 };
    MGText mediaUrl;
    MGText mediaLowBandUrl;
    MGText mediaDataUrl;
    MGText mediaLowBandDataUrl;
    MGText extInfo;
    MGText fileExt;
    MGBytes fileData;
};

struct MGAuthInternal {
    MGText scope;
    MGText state;
};
