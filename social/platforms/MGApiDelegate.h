#pragma once
// Receives what Mingle hands back to the application: requests Mingle
// started (show, get, launch) and answers to the application's requests.

#include "social/platforms/MGApiObject.h"

class MGApiDelegate {
public:
    virtual ~MGApiDelegate() = default;
    virtual void onReq(const std::shared_ptr<BaseReq>&) { }
    virtual void onResp(const std::shared_ptr<BaseResp>&) { }
};
