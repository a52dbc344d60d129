#pragma once
// How much longer than on an idle machine a test's wait may take here: the
// processes waiting for a core (the load average) per core this program may
// use, at least 1. A wait's deadline is for a hang; on a machine whose
// cores are all taken several times over, a step that takes a fraction of
// a second idle takes seconds, and a fixed deadline fails a sound test.

namespace testsupport {

double machineSlowness();

}  // namespace testsupport
