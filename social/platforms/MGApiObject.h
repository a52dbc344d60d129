#pragma once
// The requests and responses the application and Mingle exchange. Plain
// records: the transport (AppCommunicateData) tells them apart by class.

#include "social/platforms/MGMediaMessage.h"

#include <cstdint>

struct BaseReq {
    virtual ~BaseReq() = default;
    int type { 0 };
    MGText openID;
};

struct BaseResp {
    virtual ~BaseResp() = default;
    int errCode { 0 };
    MGText errStr;
    int type { 0 };
};

// Response codes the system produces or reads.
enum MGErrCode : int {
    MGSuccess = 0,
    MGErrCodeCommon = -1,  // a login answer without a code
    MGErrCodeUserCancel = -2,
    MGErrCodeAuthDeny = -4,  // the user refused the login
};

// Scenes of a message sent to Mingle.
enum MGScene : int { MGSceneSession = 0, MGSceneTimeline = 1, MGSceneFavorite = 2 };

struct SendMessageToMGReq : BaseReq {
    MGText text;
    std::shared_ptr<MGMediaMessage> message;
    bool bText { false };
    int scene { MGSceneSession };
};

struct SendMessageToMGResp : BaseResp {
    MGText lang;
    MGText country;
};

struct SendAuthReq : BaseReq {
    MGText scope;
    MGText state;
};

struct SendAuthResp : BaseResp {
    MGText code;
    MGText state;
    MGText lang;
    MGText country;
};

struct PayReq : BaseReq {
    MGText partnerId;
    MGText prepayId;
    MGText nonceStr;
    std::uint32_t timeStamp { 0 };
    MGText package;
    MGText sign;
};

struct PayResp : BaseResp {
    MGText returnKey;
};

struct GetMessageFromMGReq : BaseReq {
    MGText lang;
    MGText country;
};

struct GetMessageFromMGResp : BaseResp {
    MGText text;
    std::shared_ptr<MGMediaMessage> message;
    bool bText { false };
};

struct ShowMessageFromMGReq : BaseReq {
    std::shared_ptr<MGMediaMessage> message;
    MGText lang;
    MGText country;
};

struct ShowMessageFromMGResp : BaseResp { };

struct LaunchFromMGReq : BaseReq {
    std::shared_ptr<MGMediaMessage> message;
    MGText lang;
    MGText country;
};
