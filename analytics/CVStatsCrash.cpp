#include "analytics/CVStatsCrash.h"

#include "analytics/CVANError.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsInternal.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = { SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS };
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr const char* kReportPrefix = "corvane_crash.";

// Everything the handler touches is prepared before any crash.
int g_reportFd = -1;
char g_suffix[2048];
std::size_t g_suffixLength = 0;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
volatile sig_atomic_t g_handling = 0;

void writeAll(const char* text, std::size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(g_reportFd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(const char* text) { writeAll(text, std::strlen(text)); }

const char* signalName(int signal)
{
    switch (signal) {
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGTRAP:
        return "SIGTRAP";
    }
    return "UNKNOWN";
}

void restoreHandlers()
{
    for (std::size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
}

void handleSignal(int signal, siginfo_t*, void*)
{
    if (!g_handling) {
        g_handling = 1;
        writeText("Application received signal ");
        writeText(signalName(signal));
        writeText("\n(null)\n");
        void* frames[128];
        int count = backtrace(frames, 128);
        backtrace_symbols_fd(frames, count, g_reportFd);
        writeAll(g_suffix, g_suffixLength);
        fsync(g_reportFd);
    }
    restoreHandlers();
    raise(signal);
}

// Not a signal context: the reason can be formatted, then abort() writes
// the stack through the signal handler.
void handleTerminate()
{
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& exception) {
            writeText("Uncaught exception: ");
            writeText(exception.what());
            writeText("\n");
        } catch (...) {
            writeText("Uncaught exception of an unknown type\n");
        }
    }
    std::abort();
}

struct ImageSearch {
    std::uintptr_t base { 0 };
    std::uintptr_t slide { 0 };
    std::string buildId;
};

int findMainImage(dl_phdr_info* info, std::size_t, void* data)
{
    auto& search = *static_cast<ImageSearch*>(data);
    // The first object is the executable itself.
    search.slide = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && search.base == 0)
            search.base = info->dlpi_addr + header.p_vaddr;
        if (header.p_type != PT_NOTE)
            continue;
        auto* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        std::size_t offset = 0;
        while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
            auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note + offset);
            std::size_t nameSize = (entry->n_namesz + 3) & ~3u;
            std::size_t descSize = (entry->n_descsz + 3) & ~3u;
            const char* name = note + offset + sizeof(ElfW(Nhdr));
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                search.buildId.assign(name + nameSize, entry->n_descsz);
            offset += sizeof(ElfW(Nhdr)) + nameSize + descSize;
        }
    }
    return 1;
}

std::string uuidText(const std::string& bytes)
{
    if (bytes.size() < 16)
        return "";
    auto hex = ns::hexEncode(bytes.substr(0, 16), true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

std::filesystem::path reportFile(pid_t pid)
{
    return CVStatsCrash::reportFolder() / ("." + CVANUtil::appPackageNameString() + "_" + kReportPrefix + std::to_string(pid) + ".log");
}

std::once_flag g_installOnce;

}  // namespace

std::filesystem::path CVStatsCrash::reportFolder() { return ns::AppHome::cachesDirectory(); }

ns::Value CVStatsCrash::imageDescription()
{
    ImageSearch search;
    dl_iterate_phdr(findMainImage, &search);
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = length > 0 ? std::filesystem::path(std::string(path, length)).filename().string() : std::string();
    utsname system {};
    uname(&system);
    std::string arch = system.machine;
    if (arch == "aarch64")
        arch = "arm64";
    return ns::Value { { "image_name", name },
                       { "image_base_address", ns::format("0x%08lx", static_cast<unsigned long>(search.base)) },
                       { "slide_address", ns::format("0x%016lx", static_cast<unsigned long>(search.slide)) },
                       { "binary_uuid", uuidText(search.buildId) },
                       { "cpu_arch", arch } };
}

std::string CVStatsCrash::errorContext(const std::string& text, const ns::Value& image)
{
    auto field = [&](const char* key) { return image.value(key, std::string()); };
    return ns::format("%@\n\ndSYM UUID: %@\nCPU Type: %@\nSlide Address: %@\nBinary Image: %@\nBase Address: %@\n", text,
                      field("binary_uuid"), field("cpu_arch"), field("slide_address"), field("image_name"),
                      field("image_base_address"));
}

void CVStatsCrash::setCrashReportEnabled(bool enabled)
{
    auto& app = CVStatsApp::shared();
    app.setPostCrashReportEnabled(enabled);
    if (enabled && !app.appCrashedHandlerInstalled()) {
        app.setAppCrashedHandlerInstalled(true);
        installUncaughtExceptionHandler();
    }
}

void CVStatsCrash::installUncaughtExceptionHandler()
{
    std::call_once(g_installOnce, [] {
        auto image = imageDescription();
        CVStatsInternal::updateErrorSupportInfo(image);
        // The report starts with the version it belongs to; the text after the
        // reason and stack is fixed now.
        auto suffix = errorContext("", image);
        std::snprintf(g_suffix, sizeof g_suffix, "%s", suffix.c_str());
        g_suffixLength = std::strlen(g_suffix);

        std::error_code ignored;
        std::filesystem::create_directories(reportFolder(), ignored);
        auto path = reportFile(getpid());
        g_reportFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (g_reportFd < 0) {
            cvanLog("crash capture is off: the report file cannot be opened");
            return;
        }
        auto version = CVANUtil::appVersionString() + "\n";
        writeAll(version.data(), version.size());

        static char alternateStack[64 * 1024];
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof alternateStack;
        sigaltstack(&stack, nullptr);
        // Loads the unwinder now, so the handler never has to.
        void* warmUp[4];
        backtrace(warmUp, 4);

        struct sigaction action {};
        action.sa_sigaction = handleSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &action, &g_previous[i]);
        g_previousTerminate = std::set_terminate(handleTerminate);
    });
}

void CVStatsCrash::collectPendingCrash()
{
    auto folder = reportFolder();
    std::error_code error;
    std::vector<std::filesystem::path> reports;
    std::string prefix = "." + CVANUtil::appPackageNameString() + "_" + kReportPrefix;
    auto own = reportFile(getpid()).filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        if (ns::hasPrefix(name, prefix) && name != own)
            reports.push_back(entry.path());
    }
    bool added = false;
    auto version = CVANUtil::appVersionString();
    for (const auto& path : reports) {
        auto text = ns::Files::read(path).value_or("");
        auto lineEnd = text.find('\n');
        // A report holds more than its version line only after a crash.
        if (lineEnd != std::string::npos && lineEnd + 1 < text.size()
            && ns::equalsIgnoringCase(text.substr(0, lineEnd), version)) {
            auto record = std::make_shared<CVANError>();
            record->setContext(ns::sanitizedUtf8(text.substr(lineEnd + 1)));
            cvanLog("%@", record->context());
            CVStatsInternal::shared().addError(record);
            added = true;
        }
    }
    if (added) {
        auto& defaults = ns::UserDefaults::standard();
        defaults.setObject(version, CVStatsInternal::kAppVersionKey);
        defaults.synchronize();
        // On disk with the other records before the reports go.
        CVStatsInternal::shared().saveCacheFile();
    }
    for (const auto& path : reports)
        std::filesystem::remove(path, error);
}
