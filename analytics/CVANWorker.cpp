/*
 * Takes one serialized envelope from queueing to a settled outcome. enqueue moves the body into a
 * job on the record store's send queue, where a short-lived worker runs main, then postData, which
 * tries the endpoints in order until one attempt returns true. Each attempt is timed, and its
 * reply is sorted into no data, bad status, or a body for the Thrift check. CVStatsInternal is the
 * shared state: each of these outcomes reports one request to it, and endJob closes the run.
 */
#include "analytics/CVANWorker.h"

#include "analytics/CVANLog.h"
#include "analytics/CVANStepHook.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsThrift.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLRequest.h"

#include <chrono>

namespace {

int elapsedMs(std::chrono::steady_clock::time_point since)
{
    // The steady clock keeps a change of the wall clock out of the measurement. The count is
    // capped before narrowing: INT32_MAX milliseconds is about 24.8 days, and anything longer
    // reports that value.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

}  // namespace

void CVANWorker::enqueue(std::string body)
{
    auto queue = CVStatsInternal::shared().sendLogQueue();
    // The lambda is mutable because a captured body would otherwise be const, and std::move would
    // copy it instead of handing it to the worker.
    queue->async([body = std::move(body)]() mutable {
        CVANWorker worker(std::move(body));
        worker.main();
    });
}

std::vector<std::string> CVANWorker::endpoints()
{
    std::vector<std::string> urls;
    // A missing setting or one that is no array gives an empty list, so postData makes no attempt
    // and goes straight to endJob. Entries that are not strings are skipped; the order of the rest
    // is the order of the attempts.
    auto configured = ns::Configuration::shared().value("analytics.logUrls");
    if (configured && configured->is_array()) {
        for (const auto& url : *configured) {
            if (url.is_string())
                urls.push_back(url.get<std::string>());
        }
    }
    return urls;
}

std::string CVANWorker::sdkHeader()
{
    return ns::format("%@/%@ %@/%@ %@/%@ %@", CVANUtil::sdkTypeString(), CVANUtil::sdkVersionString(),
                      CVANUtil::urlEncode(CVANUtil::appDisplayNameString()), CVANUtil::urlEncode(CVANUtil::appVersionString()),
                      CVANUtil::deviceModelString(), CVANUtil::osVersionString(), CVANUtil::md5(CVStatsApp::shared().appid()));
}

void CVANWorker::main()
{
    if (m_body.empty())
        return;
    m_backgroundTask.begin({});
    postData();
}

void CVANWorker::postData()
{
    for (const auto& url : endpoints()) {
        CVANStepHook::reached("posting");
        if (postDataToServer(url))
            break;
    }
    // Reached whether an endpoint accepted, none did, or none was configured.
    CVStatsInternal::shared().endJob();
}

net::URLRequest CVANWorker::setupRequest(const std::string& url) const
{
    net::URLRequest request(net::URL::fromString(url), net::URLRequest::ReloadIgnoringLocalAndRemoteCacheData);
    request.setHTTPMethod("POST");
    request.setHTTPBody(ns::Data(m_body.begin(), m_body.end()));
    request.setValue("envelope", "Msg-Type");
    request.setValue("envelope", "Content-Type");
    request.setValue(sdkHeader(), "X-Corvane-Sdk");
    return request;
}

bool CVANWorker::postDataToServer(const std::string& url)
{
    auto started = std::chrono::steady_clock::now();
    std::optional<net::HTTPURLResponse> response;
    ns::Error error;
    auto data = net::URLConnection::sendSynchronousRequest(setupRequest(url), &response, &error);
    int used = elapsedMs(started);
    // Tested before the status, so an empty body counts as no answer even with status 200. Error
    // text is passed on only when there is no data object at all.
    if (!data || data->empty())
        return noResponse(data ? std::string() : error.localizedDescription(), used);
    if (!response || response->statusCode() != 200) {
        cvanLog("(Response Applog) {\"fail\": \"error\"}");
        CVStatsInternal::shared().incrementRequest(false, used);
        return false;
    }
    return hasThriftResponse(std::string(data->begin(), data->end()), used);
}

bool CVANWorker::noResponse(const std::string& error, int milliseconds)
{
    CVStatsInternal::shared().incrementRequest(false, milliseconds);
    if (!error.empty())
        cvanLog("(Error   Applog) %@", error);
    return false;
}

bool CVANWorker::hasThriftResponse(const std::string& data, int milliseconds)
{
    auto& store = CVStatsInternal::shared();
    CVANStepHook::reached("answered");
    if (CVStatsThrift::shared().isResponseOK(data)) {
        cvanLog("(Response Applog) {\"success\": \"ok\"}");
        store.incrementRequest(true, milliseconds);
        // Marked before the envelope goes, which puts both on disk at once.
        CVStatsThrift::shared().setActivateMsgFlag();
        store.markJobDone();
        return true;
    }
    // Refused: this envelope is finished with; its records stay and go into
    // the next one.
    cvanLog("(Response Applog) {\"fail\": \"error\"}");
    store.incrementRequest(false, milliseconds);
    store.updateSerialNum(1);
    store.removeEnvelopeData();
    return false;
}
