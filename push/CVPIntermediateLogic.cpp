/*
 * Chooses which request CVPNetworkLogic sends for a device token or an opened notification. Tokens
 * are judged by the token and launch policy held in CVPCoreData, notifications by the click policy
 * they carry. Both methods require the main thread.
 */
#include "push/CVPIntermediateLogic.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/MainThread.h"
#include "push/CVPCoreData.h"
#include "push/CVPInstallation.h"
#include "push/CVPMessage.h"
#include "push/CVPNetworkLogic.h"
#include "push/CVPushUtils.h"

void CVPIntermediateLogic::registerDeviceToken(const ns::Data& token)
{
    ns::requireMainThread();
    if (token.empty()) {
        CVPushUtils::outLog("error,registerDeviceToken: empty token");
        return;
    }
    CVPInstallation::currentInstallation().setDeviceTokenData(token);
    CVPCoreData& data = CVPCoreData::sharedInstance();
    // With no stored token the comparison is also unequal, so a first run registers. While the
    // stored token stays the old one, each further call with the new token registers again.
    if (data.token() != token) {
        // Stored only once the service has taken it.
        data.clearRegisterSendedDate();
        CVPNetworkLogic::sendRegister(token);
        return;
    }
    switch (data.reportPolicy()) {
    case 0:
        if (!data.launchDailySended())
            CVPNetworkLogic::sendLaunch(token);
        break;
    case 1:
        CVPushUtils::outLog("We don't report anything for this policy!");
        break;
    case 2:
        CVPNetworkLogic::sendLaunch(token);
        break;
    // setReportPolicy takes any number, so an unknown policy ends here and reports nothing.
    default:
        break;
    }
}

void CVPIntermediateLogic::prepareForClickReport(const CVPMessage& message)
{
    ns::requireMainThread();
    if (!message.isFromCorvane()) {
        CVPushUtils::outLog("payload is not corvane's push!");
        return;
    }
    switch (message.clickPolicy) {
    case 0:
        CVPNetworkLogic::sendClickMsgId(message.msgId, message.ts, nullptr);
        break;
    case 1: {
        // Copied because the block may outlive the message reference.
        const std::string msgId = message.msgId;
        const double ts = message.ts;
        CVPNetworkLogic::sendClickMsgId(std::nullopt, std::nullopt, [msgId, ts] {
            CVPCoreData& data = CVPCoreData::sharedInstance();
            data.saveMsgId(msgId, ts, std::nullopt);
            // The queue is serial, so this sync runs after the save queued just above.
            data.msgCacheQueue()->async([data = data.shared_from_this()] { data->sync(); });
        });
        break;
    }
    case 2:
        break;
    default:
        CVPushUtils::outLog("error,message.clickPolicy[%ld] isn't correct!", long(message.clickPolicy));
    }
}
