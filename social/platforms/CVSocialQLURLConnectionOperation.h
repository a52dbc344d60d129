#pragma once
// The sharing client's URL connection operation: the platform's operation
// (platform/net/URLConnectionOperation.h) on the sharing client's own
// network thread "CVSocialQuillane". Servers are judged as the platform
// does by default.
//
// A cancelled operation that a queue starts still goes to executing, and
// finishes at once without opening a connection, with the cancel error
// (-999 in the URL domain).

#include "platform/net/URLConnectionOperation.h"
#include "platform/uikit/HeldBackgroundTask.h"

#include <memory>

class CVSocialQLURLConnectionOperation : public net::URLConnectionOperation {
public:
    static const Profile kProfile;

    static std::shared_ptr<CVSocialQLURLConnectionOperation> initWithRequest(net::URLRequest request);
    // The run loop of the sharing client's network thread, started on first
    // use.
    static ns::RunLoop& networkRequestThread();

    // Runs on as a background task unless it holds one already: when the
    // background allowance runs out, `handler` (may be empty) is called and
    // the operation is cancelled. Going away ends a held task.
    void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    ui::BackgroundTaskIdentifier backgroundTaskIdentifier() const { return m_backgroundTask.identifier(); }
    ~CVSocialQLURLConnectionOperation() override;

    std::string_view className() const override { return "CVSocialQLURLConnectionOperation"; }

protected:
    explicit CVSocialQLURLConnectionOperation(net::URLRequest request);

private:
    ui::HeldBackgroundTask m_backgroundTask;
};
