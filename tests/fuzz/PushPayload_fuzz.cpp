#include "push/CVPMessage.h"
#include "push/CVPTools.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

// What reaches the push client from outside: a reply body of the push
// service and a notification payload. Either is read without a crash, a reply
// is success only with a "success" and no error, and a payload gives a click
// policy of 0, 1 or 2.
BRENMOOR_FUZZ_TARGET(PushPayload)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CVPTools::Outcome outcome = CVPTools::handleResponse(text, std::nullopt, 200);
    if (outcome.succeeded() && !outcome.reply->contains("success"))
        std::abort();
    const ns::Value payload = ns::Value::parse(text, nullptr, false);
    if (!payload.is_discarded()) {
        const CVPMessage message(payload);
        if (message.clickPolicy < 0 || message.clickPolicy > 2)
            std::abort();
    }
    return 0;
}
