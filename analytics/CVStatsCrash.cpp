/*
 * Records a crash in one run and turns it into an error record in a later one. Installation opens
 * and locks a report file, writes the version line and only then hooks the signals and the
 * terminate handler. An uncaught exception adds its reason and aborts, which leads into the signal
 * handler, where the stack and the prepared suffix follow. collectPendingCrash reads the reports
 * nobody holds locked, adds the matching ones to the store, saves it and deletes the files.
 * File-level globals carry the prepared state, since handlers get no arguments of their own.
 */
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

#include <algorithm>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr int kSignals[] = { SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS };
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr const char* kReportPrefix = "corvane_crash.";

// Everything the handler touches is prepared before any crash.
int g_reportFd = -1;
// The text that follows the stack, formatted at installation because a signal handler must not
// format or allocate. A longer text is cut at 2047 characters.
char g_suffix[2048];
std::size_t g_suffixLength = 0;
// The handlers found at installation, index for index with kSignals.
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
// The type the standard lets a handler read and write. It keeps a second fault, met while the
// report is being written, from starting the report again.
volatile sig_atomic_t g_handling = 0;

void writeAll(const char* text, std::size_t length)
{
    while (length > 0) {
        // write may take fewer bytes than asked: if 60 of 100 go out, text moves on by 60 and 40
        // remain. A result of 0 or less ends the attempt, as a handler has nobody to tell.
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
        // Writes straight to the descriptor. backtrace_symbols would call malloc, which can
        // deadlock when the crash happened inside malloc.
        backtrace_symbols_fd(frames, count, g_reportFd);
        writeAll(g_suffix, g_suffixLength);
        fsync(g_reportFd);
    }
    // Must come before raise, or the signal would return here. A signal is blocked while its
    // handler runs, so the raised one is delivered to the previous handler after this function
    // returns.
    restoreHandlers();
    raise(signal);
}

// Not a signal context: the reason can be formatted, then abort() writes
// the stack through the signal handler.
void handleTerminate()
{
    // Null when terminate was called without an exception in flight; then only the abort is left.
    // Rethrowing is how the exception's type, and with it what(), is reached.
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
    // Raises SIGABRT, so below the reason the report goes on with "Application received signal
    // SIGABRT" and the stack.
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
        // Zero means not yet found, so the first loadable segment wins. An executable linked at
        // 0x400000 and not moved has slide 0 and base 0x400000; a position-independent one whose
        // first segment has address 0 has base equal to slide.
        if (header.p_type == PT_LOAD && search.base == 0)
            search.base = info->dlpi_addr + header.p_vaddr;
        if (header.p_type != PT_NOTE)
            continue;
        auto* note = reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
        std::size_t offset = 0;
        // Notes lie one after another: a header, a name and a descriptor, the last two each padded
        // to four bytes. With a 4-byte name and a 20-byte id the next note starts 12 + 4 + 20 = 36
        // bytes on; a 5-byte name would take 8.
        while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
            auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note + offset);
            std::size_t nameSize = (entry->n_namesz + 3) & ~3u;
            std::size_t descSize = (entry->n_descsz + 3) & ~3u;
            const char* name = note + offset + sizeof(ElfW(Nhdr));
            // The length 4 includes the terminating zero of "GNU", which memcmp compares too.
            if (entry->n_type == NT_GNU_BUILD_ID && entry->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                search.buildId.assign(name + nameSize, entry->n_descsz);
            offset += sizeof(ElfW(Nhdr)) + nameSize + descSize;
        }
    }
    // A non-zero result stops dl_iterate_phdr, so no shared library overwrites the findings.
    return 1;
}

std::string uuidText(const std::string& bytes)
{
    if (bytes.size() < 16)
        return "";
    // 16 bytes give 32 hex digits, split 8-4-4-4-12. A 20-byte build id loses its last four bytes;
    // one shorter than 16 has already given an empty text.
    auto hex = ns::hexEncode(bytes.substr(0, 16), true);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20);
}

// Shared by the writing and the collecting side, which must agree on it. The package name tells
// apart the reports of different applications in one folder.
std::string reportPrefix() { return "." + CVANUtil::appPackageNameString() + "_" + kReportPrefix; }

// This process's report: the pid and a random part, so a later process with
// the same pid never meets it.
std::filesystem::path newReportFile()
{
    std::random_device random;
    // Two numbers of eight hex digits each, and the terminator.
    char token[17];
    std::snprintf(token, sizeof token, "%08x%08x", random(), random());
    return CVStatsCrash::reportFolder()
        / (reportPrefix() + std::to_string(getpid()) + "-" + std::string(token) + ".log");
}

// Empty until this process's report is open; collectPendingCrash passes over the file of this
// name.
std::string g_reportName;

std::once_flag g_installOnce;

}  // namespace

std::filesystem::path CVStatsCrash::reportFolder() { return ns::AppHome::cachesDirectory(); }

ns::Value CVStatsCrash::imageDescription()
{
    ImageSearch search;
    dl_iterate_phdr(findMainImage, &search);
    char path[4096] = {};
    // readlink adds no terminator, so the string is built from the returned length. A failure
    // returns -1 and leaves the name empty.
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
    // A missing key reads as empty text, so the layout keeps all its lines. With an empty text the
    // result begins with the blank line, which lets it serve as the suffix after a stack.
    auto field = [&](const char* key) { return image.value(key, std::string()); };
    return ns::format("%@\n\ndSYM UUID: %@\nCPU Type: %@\nSlide Address: %@\nBinary Image: %@\nBase Address: %@\n", text,
                      field("binary_uuid"), field("cpu_arch"), field("slide_address"), field("image_name"),
                      field("image_base_address"));
}

void CVStatsCrash::setCrashReportEnabled(bool enabled)
{
    auto& app = CVStatsApp::shared();
    // Switching off changes only this setting; handlers already installed stay in place.
    app.setPostCrashReportEnabled(enabled);
    if (enabled && !app.appCrashedHandlerInstalled()) {
        app.setAppCrashedHandlerInstalled(true);
        installUncaughtExceptionHandler();
    }
}

void CVStatsCrash::installUncaughtExceptionHandler()
{
    // Holds even if the installed flag is reset. A second pass would save handleSignal as its own
    // previous handler, and restoring would then lead back to it without end.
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
        auto path = newReportFile();
        // O_EXCL refuses an existing file, so the report belongs to this process alone. O_CLOEXEC
        // keeps a program started from here from inheriting the descriptor, which would keep the
        // lock held after this process ends.
        g_reportFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // No handler is installed in this case, and call_once counts the pass as done, so this
        // process does not try again.
        if (g_reportFd < 0) {
            cvanLog("crash capture is off: the report file cannot be opened");
            return;
        }
        // Held while the process lives: collecting skips a locked report.
        flock(g_reportFd, LOCK_EX | LOCK_NB);
        g_reportName = path.filename().string();
        auto version = CVANUtil::appVersionString() + "\n";
        // A run without a crash leaves just this line, which is how collecting tells the two
        // apart.
        writeAll(version.data(), version.size());

        // A stack overflow leaves no room for a handler on the normal stack; SA_ONSTACK below
        // selects this one. It is static because it must outlast this function.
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
        // Comes after the descriptor, the suffix and the stack are ready, since a signal can
        // arrive as soon as its handler is set.
        for (std::size_t i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &action, &g_previous[i]);
        g_previousTerminate = std::set_terminate(handleTerminate);
    });
}

void CVStatsCrash::collectPendingCrash()
{
    auto folder = reportFolder();
    std::error_code error;
    auto prefix = reportPrefix();
    // Reports of processes that have ended: a running one holds its lock.
    struct Report {
        std::filesystem::path path;
        int fd;
    };
    std::vector<Report> reports;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (!ns::hasPrefix(name, prefix) || name == g_reportName)
            continue;
        // Only a plain file is a report: a FIFO of that name would block.
        int fd = ::open(entry->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened { };
        // The lock attempt fails while the report's process lives. Once gained, the lock is kept
        // until the file is removed, so another process collecting at the same time skips this
        // report.
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        reports.push_back({ entry->path(), fd });
    }
    auto& store = CVStatsInternal::shared();
    // Taken once before the loop, so it must already hold the cached records; otherwise a report
    // collected earlier would be added again.
    auto known = store.snapshot().errors;
    bool added = false;
    auto version = CVANUtil::appVersionString();
    for (const auto& report : reports) {
        // An unreadable report counts as empty and yields no record. "2.1\n" has its line end at 3
        // and size 4, so 3 + 1 >= 4 marks it as a run without a crash.
        auto text = ns::Files::read(report.path).value_or("");
        auto lineEnd = text.find('\n');
        // A report holds more than its version line only after a crash.
        if (lineEnd == std::string::npos || lineEnd + 1 >= text.size()
            || !ns::equalsIgnoringCase(text.substr(0, lineEnd), version))
            continue;
        // The record's time is the crash's (the report's last write), so a
        // report collected twice (a kill before it was removed) is one record.
        struct stat info { };
        fstat(report.fd, &info);
        auto record = std::make_shared<CVANError>();
        record->setTs(static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
        // An exception's what() can hold any bytes, and a cut suffix can end inside a character,
        // so the text is made valid UTF-8 first.
        record->setContext(ns::sanitizedUtf8(text.substr(lineEnd + 1)));
        bool collected = std::any_of(known.begin(), known.end(),
            [&](const auto& error) { return error->isEqual(*record) && error->context() == record->context(); });
        if (collected)
            continue;
        cvanLog("%@", record->context());
        store.addError(record);
        added = true;
    }
    if (added) {
        auto& defaults = ns::UserDefaults::standard();
        defaults.setObject(version, CVStatsInternal::kAppVersionKey);
        defaults.synchronize();
        // On disk with the other records before the reports go.
        store.saveCacheFile();
    }
    // Removes the reports of other versions and of runs without a crash as well, so they do not
    // pile up. Closing comes second because it releases the lock.
    for (const auto& report : reports) {
        std::filesystem::remove(report.path, error);
        ::close(report.fd);
    }
}
