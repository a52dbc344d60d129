#pragma once
// The five lists of records not yet delivered, by kind, in the order made:
// what the record store holds and hands to the envelope builder, and what an
// envelope took of them.

#include <cstddef>
#include <memory>
#include <vector>

class CVANEkv;
class CVANError;
class CVANEvent;
class CVANLaunch;
class CVANTerminate;

struct CVANRecords {
    std::vector<std::shared_ptr<CVANLaunch>> launches;
    std::vector<std::shared_ptr<CVANTerminate>> terminates;
    std::vector<std::shared_ptr<CVANEvent>> events;
    std::vector<std::shared_ptr<CVANEkv>> ekv;
    std::vector<std::shared_ptr<CVANError>> errors;

    bool empty() const
    {
        return launches.empty() && terminates.empty() && events.empty() && ekv.empty() && errors.empty();
    }
    std::size_t size() const
    {
        return launches.size() + terminates.size() + events.size() + ekv.size() + errors.size();
    }
};
