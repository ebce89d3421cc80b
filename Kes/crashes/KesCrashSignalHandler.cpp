/*
 * Writes a crash record from a signal handler using text rendered beforehand. install() fills the
 * static buffers before it registers handleSignal, so the handler finds its descriptor, header and
 * module text ready and formats the remaining numbers on its own stack. refreshModules() renders
 * into the idle module buffer under a mutex and then flips an atomic index, which the handler
 * reads without locking. Alternate stacks belong to single threads, so prepareThread() has to run
 * on each thread that needs one.
 */
#include "Kes/crashes/KesCrashSignalHandler.h"

#include "Kes/crashes/KesCrashFiles.h"
#include "Kes/crashes/KesElfBuildId.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <mutex>

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

namespace {

// A module line that would pass this limit is left out whole by appendModule, never cut.
constexpr std::size_t kModuleBufferBytes = 256 * 1024;
constexpr int kMaxFrames = 128;
constexpr std::size_t kAltStackBytes = 64 * 1024;

// Two buffers, so that a refresh never rewrites the one a handler may be reading.
char g_modules[2][kModuleBufferBytes];
std::atomic<std::size_t> g_moduleLength[2];
std::atomic<int> g_activeModules{0};
// Large enough for what install() puts in: 6 bytes of "build ", up to 64 of build, 9 of "\nversion
// ", up to 64 of version and a newline make 144 at most.
char g_header[256];
std::size_t g_headerLength = 0;
int g_recordFd = -1;
std::atomic<bool> g_installed{false};
// Never reset, so a process writes at most one signal record.
std::atomic<bool> g_handling{false};
QString g_home;
std::mutex g_refreshMutex;

// Carries on after short writes and interrupted calls; any other error or a zero result ends it
// silently, since a handler has nobody to report to.
void writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Signal-safe number formatting into a small buffer; returns the length.
std::size_t formatUnsigned(char *out, unsigned long long value, int base)
{
    // Digits come out lowest first and are reversed below: 26 in base 16 gives 'a', then '1', and
    // is returned as "1a". The do-while makes zero come out as "0". A 64-bit value needs at most
    // 20 decimal digits.
    char digits[32];
    std::size_t count = 0;
    do {
        const int digit = static_cast<int>(value % static_cast<unsigned>(base));
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= static_cast<unsigned>(base);
    } while (value != 0 && count < sizeof digits);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    return count;
}

// The key must be short, as the 64-byte line is not checked: "time" with the longest decimal value
// takes 4 + 1 + 20 + 1 = 26 bytes.
void writeLine(int fd, const char *key, unsigned long long value, int base)
{
    char line[64];
    std::size_t length = std::strlen(key);
    std::memcpy(line, key, length);
    line[length++] = ' ';
    if (base == 16) {
        line[length++] = '0';
        line[length++] = 'x';
    }
    length += formatUnsigned(line + length, value, base);
    line[length++] = '\n';
    writeAll(fd, line, length);
}

void handleSignal(int signalNumber, siginfo_t *info, void *)
{
    // A second fault inside the handler goes straight to the default action.
    if (!g_handling.exchange(true) && g_recordFd >= 0) {
        const int fd = g_recordFd;
        writeLine(fd, "signal", static_cast<unsigned>(signalNumber), 10);
        // Codes of signals sent by a process are negative; the mask keeps them short and unsigned,
        // so -6 is recorded as 65530.
        writeLine(fd, "code", static_cast<unsigned>(info ? info->si_code & 0xffff : 0), 10);
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        writeLine(fd, "time", static_cast<unsigned long long>(now.tv_sec), 10);
        void *frames[kMaxFrames];
        const int count = backtrace(frames, kMaxFrames);
        for (int i = 0; i < count; ++i)
            writeLine(fd, "frame", reinterpret_cast<unsigned long long>(frames[i]), 16);
        writeAll(fd, g_header, g_headerLength);
        // Loaded once, so that text and length come from the same buffer even if a refresh flips
        // the index meanwhile.
        const int active = g_activeModules.load();
        writeAll(fd, g_modules[active], g_moduleLength[active].load());
        writeAll(fd, "end\n", 4);
        ::fsync(fd);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    // Blocked until the handler returns, then delivered with the default action; a trap would not
    // repeat by itself.
    raise(signalNumber);
}

struct ModuleWriter {
    char *out;
    std::size_t length;
    std::size_t capacity;
};

// Callback of dl_iterate_phdr, run once per loaded object. It returns 0 even for objects it skips,
// because any other value would end the walk. It allocates memory, so it belongs to
// refreshModules() and not to the handler.
int appendModule(struct dl_phdr_info *info, size_t, void *data)
{
    auto *writer = static_cast<ModuleWriter *>(data);
    const QByteArray id = KesElfBuildId::ofLoadedObject(*info).toHex();
    QString path = QString::fromLocal8Bit(info->dlpi_name ? info->dlpi_name : "");
    // The loader reports the main program with an empty name; the link in /proc gives its real
    // path.
    if (path.isEmpty())
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (path.isEmpty())
        return 0;
    path = KesCrashFiles::withoutHome(path, g_home);
    // The lowest loaded segment's address: frames are told by the module whose range holds them.
    ElfW(Addr) base = ~static_cast<ElfW(Addr)>(0);
    ElfW(Addr) top = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        // Segment addresses are relative to dlpi_addr. With dlpi_addr 0x10000 and segments at 0x0
        // (size 0x1000) and 0x2000 (size 0x500), base is 0x10000, top is 0x12500 and the line
        // states a size of 0x2500.
        base = std::min<ElfW(Addr)>(base, info->dlpi_addr + header.p_vaddr);
        top = std::max<ElfW(Addr)>(top, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    if (top == 0)
        return 0;
    // The "-" keeps the number of fields fixed when there is no build-id, and the path stands last
    // so that it may contain spaces. A newline in it would start a false record line, hence the
    // replacement.
    const QByteArray line = "module 0x" + QByteArray::number(static_cast<qulonglong>(base), 16) + " 0x" +
                            QByteArray::number(static_cast<qulonglong>(top - base), 16) + " " +
                            (id.isEmpty() ? QByteArray("-") : id) + " " + path.toUtf8().replace('\n', '?') +
                            "\n";
    if (writer->length + static_cast<std::size_t>(line.size()) <= writer->capacity) {
        std::memcpy(writer->out + writer->length, line.constData(), static_cast<std::size_t>(line.size()));
        writer->length += static_cast<std::size_t>(line.size());
    }
    return 0;
}

} // namespace

bool KesCrashSignalHandler::install(const QString &recordPath, const QString &buildVersion,
                                    const QString &appVersion, const QString &home)
{
    // A repeated call succeeds without opening the new path; the first record file stays in use.
    if (g_installed.load())
        return true;
    g_home = home;
    // O_EXCL makes an existing file a failure, so an earlier record is never overwritten.
    const int fd = ::open(QFile::encodeName(recordPath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    g_recordFd = fd;
    const QByteArray header = "build " + buildVersion.toUtf8().replace('\n', ' ').left(64) + "\nversion " +
                              appVersion.toUtf8().replace('\n', ' ').left(64) + "\n";
    g_headerLength = static_cast<std::size_t>(std::min<qsizetype>(header.size(), sizeof g_header));
    std::memcpy(g_header, header.constData(), g_headerLength);
    // Needs g_home, which appendModule reads, and must come before the handlers are registered, or
    // an early crash would be recorded without modules.
    refreshModules();
    // The first call loads the unwinder; a handler must not be the one to load it.
    void *frames[4];
    backtrace(frames, 4);
    prepareThread();
    struct sigaction action {};
    action.sa_sigaction = handleSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals)
        sigaction(signalNumber, &action, nullptr);
    g_installed = true;
    return true;
}

void KesCrashSignalHandler::refreshModules()
{
    std::lock_guard lock(g_refreshMutex);
    const int next = 1 - g_activeModules.load();
    ModuleWriter writer{g_modules[next], 0, kModuleBufferBytes};
    dl_iterate_phdr(appendModule, &writer);
    // The length is stored before the index flips; the other way round a handler could pair the
    // new text with a stale length.
    g_moduleLength[next] = writer.length;
    g_activeModules = next;
}

namespace {

// A thread's own alternate stack, given back when the thread ends (workers come and go).
struct ThreadAltStack {
    // Set only for a stack that prepareThread() allocated itself, so the destructor never frees or
    // disables one that somebody else installed.
    void *memory = nullptr;
    ~ThreadAltStack()
    {
        if (!memory)
            return;
        // The kernel must let go of the stack before the memory is freed, or a later signal on
        // this thread would run on freed memory.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

thread_local ThreadAltStack t_altStack;

} // namespace

void KesCrashSignalHandler::prepareThread()
{
    stack_t current{};
    // An alternate stack that is already active, whoever set it, is kept.
    if (t_altStack.memory ||
        (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp))
        return;
    stack_t stack{};
    stack.ss_sp = std::malloc(kAltStackBytes);
    stack.ss_size = kAltStackBytes;
    if (stack.ss_sp && sigaltstack(&stack, nullptr) == 0)
        t_altStack.memory = stack.ss_sp;
    else
        std::free(stack.ss_sp);
}

QByteArray KesCrashSignalHandler::moduleLines()
{
    // Held during the copy, because a refresh could otherwise flip the index and start rewriting
    // the buffer being copied.
    std::lock_guard lock(g_refreshMutex);
    const int active = g_activeModules.load();
    return QByteArray(g_modules[active], static_cast<qsizetype>(g_moduleLength[active].load()));
}

bool KesCrashSignalHandler::isInstalled()
{
    return g_installed.load();
}
