#pragma once
// Crash capture: fatal signals leave a crash record that the next run of the
// same application version sends as an error record.

class CVStatsCrash {
public:
    // Stores the switch; turning it on installs the capture once.
    static void setCrashReportEnabled(bool enabled);
};
