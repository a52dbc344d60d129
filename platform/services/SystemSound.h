#pragma once
// System sounds by id. There is no sound hardware here: each played id is
// recorded (and logged) in order, the newest ns::kRecordLimit, for tests and
// the simulator.

#include <vector>

namespace svc {

class SystemSound {
public:
    static void play(unsigned soundId);
    static std::vector<unsigned> played();
    static void clearPlayed();
};

}  // namespace svc
