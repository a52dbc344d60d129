#pragma once
// Posts one envelope to the analytics log endpoint, the primary first and
// the fallback second, and settles the records by the collector's answer:
// accepted -> the sent records and the pending envelope go, the serial number
// advances; refused -> the pending envelope goes and the serial number
// advances, the records stay for the next envelope; no answer, an empty one
// or a status other than 200 -> the pending envelope stays for the next try.
// Runs on the record store's send queue, one upload at a time.

#include "platform/foundation/Data.h"
#include "platform/uikit/HeldBackgroundTask.h"

#include <string>
#include <vector>

namespace net {
class URLRequest;
}

class CVANWorker {
public:
    explicit CVANWorker(std::string body) : m_body(std::move(body)) {}

    // Runs a worker for the body on the send queue.
    static void enqueue(std::string body);

    // Posts the body under a background task, which only the allowance's
    // end finishes.
    void main();
    void postData();
    bool postDataToServer(const std::string& url);
    net::URLRequest setupRequest(const std::string& url) const;

    // The primary and fallback endpoints (settings "analytics.logUrls").
    static std::vector<std::string> endpoints();
    // "iOS/3.1.2 <name>/<version> <model>/<os version> <MD5 of the key>"
    static std::string sdkHeader();

private:
    bool noResponse(const std::string& error, int milliseconds);
    bool hasThriftResponse(const std::string& data, int milliseconds);

    std::string m_body;
    ui::HeldBackgroundTask m_backgroundTask;
};
