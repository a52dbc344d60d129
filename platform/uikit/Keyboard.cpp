#include "platform/uikit/Keyboard.h"

#include "platform/foundation/Value.h"

#include <cmath>
#include <string>

namespace ui {

namespace {

ns::Value frameValue(const Rect& r)
{
    return { { "x", r.origin.x }, { "y", r.origin.y }, { "width", r.size.width }, { "height", r.size.height } };
}

}  // namespace

ns::Value Keyboard::userInfo(const Rect& frameBegin, const Rect& frameEnd)
{
    return { { kFrameBeginUserInfoKey, frameValue(frameBegin) }, { kFrameEndUserInfoKey, frameValue(frameEnd) } };
}

std::optional<Rect> Keyboard::frame(const ns::Value& userInfo, std::string_view key)
{
    if (!userInfo.is_object())
        return std::nullopt;
    auto it = userInfo.find(std::string(key));
    if (it == userInfo.end() || !it->is_object())
        return std::nullopt;
    double parts[4];
    const char* names[4] = { "x", "y", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        auto field = it->find(names[i]);
        if (field == it->end() || !field->is_number() || !std::isfinite(field->get<double>()))
            return std::nullopt;
        parts[i] = field->get<double>();
    }
    return Rect { { parts[0], parts[1] }, { parts[2], parts[3] } };
}

}  // namespace ui
