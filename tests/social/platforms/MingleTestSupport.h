#pragma once
// What the Mingle hand-over tests share: a clean slate (the entry's state,
// the cached system version, every Mingle pasteboard), a delegate that keeps
// what Mingle handed back, and small images for thumbs.

#include "platform/foundation/Configuration.h"
#include "platform/graphics/JpegEncoder.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/Pasteboard.h"
#include "social/platforms/MGApi.h"
#include "social/platforms/MingleApiUtil.h"
#include "tests/support/MainLoopTest.h"

#include <memory>
#include <vector>

namespace mingletest {

inline constexpr const char* kAppId = "mg7e3b90a4c51d2f68";

inline void resetMingle(const char* systemVersion = "7.1")
{
    MGApi::reset();
    ns::Configuration::shared().set("device.systemVersion", systemVersion);
    MingleApiUtil::resetCaches();
    for (const char* name :
        { ui::Pasteboard::kGeneralName, "mingle_data", "mingle_file", "mingle_register", "mingle_sdk_infomation" })
        ui::Pasteboard::removePasteboardWithName(name);
}

// A JPEG of a w x h picture with some detail, so sizes grow with quality.
inline ns::Data jpeg(int width, int height, double quality = 0.8)
{
    auto context = cg::RasterContext::make({ double(width), double(height) }, 1);
    for (int y = 0; y < height; y += 4)
        for (int x = 0; x < width; x += 4) {
            context->setFillColor(
                cg::Color((x * 7 % 255) / 255.0, (y * 13 % 255) / 255.0, ((x + y) * 5 % 255) / 255.0, 1));
            context->fillRect({ double(x), double(y), 4, 4 });
        }
    return cg::JpegEncoder::encode(context->image(), quality).value_or(ns::Data {});
}

// The {app id: message} dictionary stored on the general pasteboard.
inline std::optional<ns::Value> storedOnGeneralPasteboard()
{
    auto data = ui::Pasteboard::generalPasteboard()->dataForPasteboardType("content");
    return data ? MingleApiUtil::propertyListFromData(data) : std::nullopt;
}

inline void putOnGeneralPasteboard(const ns::Value& all)
{
    ui::Pasteboard::generalPasteboard()->setData(*MingleApiUtil::dataFromPropertyList(all), "content");
}

class RecordingDelegate : public MGApiDelegate {
public:
    void onReq(const std::shared_ptr<BaseReq>& request) override { requests.push_back(request); }
    void onResp(const std::shared_ptr<BaseResp>& response) override { responses.push_back(response); }
    std::vector<std::shared_ptr<BaseReq>> requests;
    std::vector<std::shared_ptr<BaseResp>> responses;
};

}  // namespace mingletest
