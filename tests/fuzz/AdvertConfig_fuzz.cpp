#include "shell/AppAdvert.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string_view>

// Whatever the server sends, a read configuration holds only text rows with
// the four fields, and the cache never gets a name that leaves its folder.
BRENMOOR_FUZZ_TARGET(AdvertConfig)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto configuration = AppAdvert::parseConfiguration(body);
    if (!configuration)
        return 0;
    for (const ns::Value& advert : configuration->adverts) {
        for (const char* key : { "key", "title", "url", "imageurl" })
            if (!advert.contains(key) || !advert[key].is_string())
                std::abort();
        if (!AppAdvert::isPlainFileName(AppAdvert::cacheFileNameForURL(advert["imageurl"])))
            std::abort();
    }
    return 0;
}
