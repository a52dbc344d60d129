/*
 * Wraps an operation's progress block in one that also updates a progress view. Each setter reads
 * the block now in place and stores the wrapper over it, so repeated calls form a chain and
 * several views can follow one operation.
 */
#include "AFLib/libs/http/views/ProgressViewQuillane.h"

#include "platform/dispatch/Queue.h"

namespace {

QLURLConnectionOperation::ProgressBlock progressBlock(const std::shared_ptr<ui::ProgressView>& view, bool animated,
                                                      QLURLConnectionOperation::ProgressBlock original)
{
    std::weak_ptr<ui::ProgressView> weak = view;
    return [weak, animated, original](unsigned long long bytes, long long totalBytes, long long totalBytesExpected) {
        // The earlier block runs directly on the thread that reports progress; only the view
        // update is queued.
        if (original)
            original(bytes, totalBytes, totalBytesExpected);
        gcd::Queue::main()->async([weak, animated, totalBytes, totalBytesExpected] {
            auto progressView = weak.lock();
            // 512 of 2048 bytes gives 0.25. The check also keeps a zero total out of the division.
            if (progressView && totalBytesExpected > 0)
                progressView->setProgress(static_cast<float>(totalBytes) / static_cast<float>(totalBytesExpected), animated);
        });
    };
}

}  // namespace

void ProgressViewQuillane::setProgressWithUploadProgressOfOperation(const std::shared_ptr<ui::ProgressView>& view,
                                                                    QLURLConnectionOperation& operation, bool animated)
{
    operation.setUploadProgressBlock(progressBlock(view, animated, operation.uploadProgressBlock()));
}

void ProgressViewQuillane::setProgressWithDownloadProgressOfOperation(const std::shared_ptr<ui::ProgressView>& view,
                                                                      QLURLConnectionOperation& operation, bool animated)
{
    operation.setDownloadProgressBlock(progressBlock(view, animated, operation.downloadProgressBlock()));
}
