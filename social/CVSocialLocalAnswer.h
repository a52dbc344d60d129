#pragma once
// Answers made on this side, for requests that never reach the sharing
// service, handed over as a reply would be.

#include "social/CVSocialResponseEntity.h"

#include <string>

class CVSocialLocalAnswer {
public:
    // A request refused before it was sent: the network failure code, with
    // why in the message.
    static CVSocialResponseEntity notSent(std::string message, int responseType = 0);
    // Hands the response to the completion (when there is one) on the next
    // turn of the main loop.
    static void later(CVSocialCompletion completion, CVSocialResponseEntity response);
};
