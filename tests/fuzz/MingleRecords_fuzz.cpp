// Records of the Mingle app read from keyed archives another program wrote:
// whatever the bytes, a record is read or refused cleanly, and one that is
// read archives again to what reads back as the same archive.
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "social/platforms/AppRegisterInfo.h"
#include "social/platforms/AppSettingItem.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>

namespace {

template <class Record>
void mustRoundTrip(const ns::Data& data)
{
    std::shared_ptr<Record> record = ns::KeyedUnarchiver::unarchivedObjectOfClass<Record>(data);
    if (!record)
        return;
    std::optional<ns::Data> again = ns::KeyedArchiver::archivedData(*record);
    if (!again)
        std::abort();
    std::shared_ptr<Record> reread = ns::KeyedUnarchiver::unarchivedObjectOfClass<Record>(*again);
    if (!reread)
        std::abort();
    if (ns::KeyedArchiver::archivedData(*reread) != again)
        std::abort();
}

}  // namespace

BRENMOOR_FUZZ_TARGET(MingleRecords)
{
    const ns::Data bytes(data, data + size);
    mustRoundTrip<AppRegisterInfo>(bytes);
    mustRoundTrip<AppSettingItem>(bytes);
    return 0;
}
