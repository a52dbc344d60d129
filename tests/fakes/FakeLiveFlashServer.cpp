/*
 * Builds a flash item as a JSON object with a fixed publish time; only type "118" names a country,
 * and the value and analysis fields stay empty for every type.
 */
#include "tests/fakes/FakeLiveFlashServer.h"

#include "platform/foundation/Value.h"

namespace fakes {

ns::Value FakeLiveFlashServer::item(const std::string& newsId, const std::string& title, const std::string& level,
                                    const std::string& type)
{
    return {
        { "newsid", newsId },
        { "publishtime", "2026-12-12 21:30:00" },
        { "newstitle", title },
        { "newstype", type },
        { "importantlevel", level },
        { "country", type == "118" ? "美国" : "" },
        { "currentvalue", "" },
        { "previousvalue", "" },
        { "forecasevalue", "" },
        { "newsanal", "" },
    };
}

}  // namespace fakes
