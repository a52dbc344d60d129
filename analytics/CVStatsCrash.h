#pragma once
// Crash capture. Installing prepares everything a crash report needs (the
// open report file, the application version, the executable's description)
// and installs handlers for SIGABRT, SIGILL, SIGSEGV, SIGFPE and SIGBUS, on
// an alternate stack, and for uncaught C++ exceptions. The signal handler
// only writes the prepared text, the signal's name and the stack frames to
// the report file with write(2), puts the previous handler back and raises
// the signal again: no allocation, lock, run loop or sleep. The report file
// is named by the process id and a random part, and locked while the process
// lives. A later run turns the reports of ended processes of the same
// application version into error records, each once.

#include "platform/foundation/ValueFwd.h"

#include <filesystem>
#include <string>

class CVStatsCrash {
public:
    // Stores the switch; switching it on installs the capture once.
    static void setCrashReportEnabled(bool enabled);
    static void installUncaughtExceptionHandler();
    // Turns the reports that ended processes left into error records (only
    // for the running application version; one a report, dated at the
    // crash), saves them with the cached records and removes the reports.
    // Call after the cache was read.
    static void collectPendingCrash();

    // The executable's description: "image_name", "image_base_address",
    // "slide_address", "binary_uuid" (from the build id) and "cpu_arch".
    static ns::Value imageDescription();
    // The error text around a crash reason and stack.
    static std::string errorContext(const std::string& text, const ns::Value& image);
    static std::filesystem::path reportFolder();
};
