#pragma once
// What the shared advert page offers the actions that open it: the advert
// record {"key", "title", "url", "type", "imageurl"} to show, and where it
// was opened from (1: an advert button).

#include "platform/foundation/ValueFwd.h"

class AdvertPage {
public:
    static constexpr int kFromAdvertButton = 1;

    virtual ~AdvertPage() = default;
    virtual void initDataWithData(const ns::Value& record, int from) = 0;
};
