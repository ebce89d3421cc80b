/*
 * Runs child processes with piped input and output, and builds helpers for tools, shells and
 * command look-up on top of that. The text form of runTask converts around the byte form; runTool
 * calls the text form, shellRun calls runTool, and which calls shellRun. During a run the calling
 * thread polls the child, a reader thread fills two buffers and a queue job feeds the input; a
 * cancel signal fired after the child has ended releases both. The cached shell and the cached
 * account are process-wide, each guarded by its own mutex.
 */
#include "XVKit/XVTaskUtils.h"

#include "XVKit/XVExtensions.h"
#include "XVKit/XVLog.h"
#include "XVKit/XVStringTransform.h"

#include "Platform/dispatch/DispatchQueue.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Size of one read, and so the most by which a buffer can pass the cap: 16777215 bytes held plus
// 65536 gives 16842751.
constexpr size_t kReadChunkBytes = 65536;
// A billion seconds is 1e18 nanoseconds, which a 64-bit count (up to about 9.2e18) can hold with
// the clock's present reading added.
constexpr double kLongestTimeoutSeconds = 1e9;

// Leaves -1 behind, so a second call or a later destructor does nothing. A descriptor number
// closed twice could by then belong to something another thread has opened.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/// Both ends of one pipe, closed on destruction unless taken.
struct Pipe {
    int read = -1;
    int write = -1;
    // O_CLOEXEC keeps both ends out of other programs started meanwhile; a stray copy of a write
    // end would hold back the end of the stream. On failure the members stay -1 and there is
    // nothing to close.
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    ~Pipe()
    {
        closeFd(read);
        closeFd(write);
    }
};

/// An eventfd that, once fired, tells the reading thread and the input writer to give up.
class CancelSignal {
public:
    CancelSignal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~CancelSignal() { ::close(m_fd); }
    CancelSignal(const CancelSignal &) = delete;
    CancelSignal &operator=(const CancelSignal &) = delete;
    bool isValid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The counter is never read back, so after one write the descriptor stays readable: the reader
    // and the input writer both wake, and one that polls later returns at once. An eventfd write
    // needs a full eight-byte value.
    void fire() const
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    }

private:
    int m_fd;
};

// Collects one stream's bytes. The reader thread appends while runTask owns the object; the mutex
// covers both the bytes and the cap flag.
struct StreamBuffer {
    std::mutex mutex;
    QByteArray data;
    bool capLogged = false;

    void add(const char *bytes, qsizetype length, const QString &path)
    {
        // Decided under the lock but logged after it, so the mutex is not held during logging.
        // Only the first discarded chunk finds capLogged false, which gives one message per
        // stream.
        bool logCap = false;
        {
            std::lock_guard lock(mutex);
            // At the cap the bytes are dropped but the reader goes on reading; if it stopped, the
            // pipe would fill up and the child would block in its next write.
            if (data.size() > XVTaskUtils::kOutputCapBytes - 1) {
                logCap = !capLogged;
                capLogged = true;
            } else {
                // Whole chunks only: the buffer may end up one chunk longer than the cap.
                data.append(bytes, length);
            }
        }
        if (logCap)
            XVLogInfo(QStringLiteral("Task output exceeds %lu bytes; discarding the rest: %@"),
                      static_cast<unsigned long>(XVTaskUtils::kOutputCapBytes), path);
    }

    /// Whether bytes were discarded at the cap.
    bool wasCapped()
    {
        std::lock_guard lock(mutex);
        return capLogged;
    }

    // An empty stream becomes nullopt, which the text form of runTask relies on to leave its
    // out-parameters untouched.
    std::optional<QByteArray> take()
    {
        std::lock_guard lock(mutex);
        if (data.isEmpty())
            return std::nullopt;
        return data;
    }
};

/// Drains the output and error pipes until both end or the cancel signal fires; leaves the group once
/// per stream that reached its end. Owns the read ends and closes them.
void drainStreams(int fds[2], StreamBuffer *buffers[2], const platform::DispatchGroup &group, int cancelFd,
                  const QString &path)
{
    std::vector<char> chunk(kReadChunkBytes);
    for (;;) {
        pollfd pfds[3];
        // Maps a poll slot back to its stream, since ended streams get no slot. Once standard
        // output has ended, slot 0 holds the error stream and streamOf[0] is 1. The cancel
        // descriptor takes the last slot.
        int streamOf[3];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) {
                pfds[count] = {fds[i], POLLIN, 0};
                streamOf[count++] = i;
            }
        }
        if (count == 0)
            break;
        pfds[count] = {cancelFd, POLLIN, 0};
        streamOf[count++] = -1;
        if (::poll(pfds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked before the data slots, so a grandchild that keeps writing cannot hold the thread
        // in this loop. Whatever is still in the pipes at that point is not read.
        if (pfds[count - 1].revents)
            break;
        for (nfds_t p = 0; p + 1 < count; ++p) {
            if (!pfds[p].revents)
                continue;
            const int i = streamOf[p];
            // A hang-up without data gets here too; read then returns 0, the end of the stream.
            // EINTR and EAGAIN leave the descriptor open for the next poll.
            const ssize_t n = ::read(fds[i], chunk.data(), chunk.size());
            if (n > 0) {
                buffers[i]->add(chunk.data(), n, path);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Setting the descriptor to -1 drops the stream from the next poll, which also
                // limits group.leave to one call per stream.
                closeFd(fds[i]);
                group.leave();
            }
        }
    }
    // After a cancel or a failed poll a stream may still be open; for one that has ended this does
    // nothing.
    closeFd(fds[0]);
    closeFd(fds[1]);
}

/// Writes the input on a global queue and closes the pipe after it. Gives up when the child has closed
/// its end or the run has ended; SIGPIPE is blocked on the writing thread and a pending one consumed, so
/// a child that does not read its input cannot end this process.
void writeInput(QByteArray data, int fd, std::shared_ptr<CancelSignal> cancel)
{
    // runTask does not wait for this job and may return first, so the job owns its data and shares
    // ownership of the cancel signal.
    platform::DispatchQueue::global(platform::QoS::Utility)
        ->async([data = std::move(data), fd, cancel]() mutable {
            sigset_t pipeSignal, previous;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            // The descriptor is non-blocking by now, so a full pipe gives EAGAIN and the waiting
            // happens in poll, where the cancel signal can end it. A blocking write could hang
            // while a grandchild holds the read end open without reading.
            qsizetype offset = 0;
            bool brokenPipe = false;
            while (offset < data.size()) {
                const ssize_t n =
                    ::write(fd, data.constData() + offset, static_cast<size_t>(data.size() - offset));
                if (n > 0) {
                    // A pipe may accept only part of the data: if 65536 of 100000 bytes go in, the
                    // next write starts at offset 65536 with 34464 left.
                    offset += n;
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EAGAIN) {
                    pollfd pfds[2] = {{fd, POLLOUT, 0}, {cancel->fd(), POLLIN, 0}};
                    if (::poll(pfds, 2, -1) < 0 && errno != EINTR)
                        break;
                    // Cancel wins even if the pipe has become writable: the run is over and the
                    // rest of the input is dropped.
                    if (pfds[1].revents)
                        break;
                    continue;
                }
                brokenPipe = n < 0 && errno == EPIPE;
                break;
            }
            ::close(fd);
            // The pending signal has to be taken before the old mask returns, because unblocking
            // SIGPIPE would deliver it. The zero time-out keeps the call from waiting if none is
            // pending.
            if (brokenPipe) {
                const timespec zero{0, 0};
                ::sigtimedwait(&pipeSignal, nullptr, &zero);
            }
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        });
}

std::optional<QString> decodeUTF8(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder's call operator returns a lazy result; converting it to QString does the
    // decoding. With auto here, hasError would be asked before any byte was looked at.
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::mutex &shellMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold shellMutex while they use the reference. An empty URL means that the shell has not
// been looked up yet.
QUrl &cachedShell()
{
    static QUrl shell;
    return shell;
}

// An account entry that does not fit the 16384-byte buffer makes getpwuid_r fail, and the result
// is then /bin/sh, as it is for a missing entry or an empty shell field.
QString shellFromEnvironment()
{
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_shell && *result->pw_shell)
        return QString::fromLocal8Bit(result->pw_shell);
    return QStringLiteral("/bin/sh");
}

std::mutex &accountMutex()
{
    // Allocated once and never freed, so code that still runs during process exit finds the mutex
    // alive; the cached account is kept the same way.
    static auto *mutex = new std::mutex;
    return *mutex;
}

// Nullopt means not asked yet, while an empty map means that the account could not be read.
// Callers hold accountMutex while they use the reference.
std::optional<QMap<QString, QString>> &cachedAccount()
{
    static auto *account = new std::optional<QMap<QString, QString>>;
    return *account;
}

QMap<QString, QString> accountFromPasswordDatabase()
{
    // sysconf gives -1 when it has no figure, and the size is only a suggestion in any case, hence
    // the retry loop below.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : size_t(16384));
    passwd entry{};
    passwd *result = nullptr;
    int status = 0;
    // Doubles the buffer while the entry does not fit. From 16384 bytes, six doublings reach
    // 1048576; if that is still too small, the loop ends with ERANGE and the account counts as
    // unreadable.
    while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    // getpwuid_r returns its error number instead of setting errno. Status 0 with a null result
    // means that the user id has no entry.
    if (status != 0 || !result || !result->pw_name || !*result->pw_name) {
        XVLogError(QStringLiteral("Cannot read the user's account: %@"),
                   status != 0 ? QString::fromLocal8Bit(::strerror(status)) : QStringLiteral("no entry"));
        return {};
    }
    const QString name = QString::fromLocal8Bit(result->pw_name);
    QMap<QString, QString> environment{{QStringLiteral("USER"), name}, {QStringLiteral("LOGNAME"), name}};
    // HOME has no fallback and is left out when the field is empty, unlike SHELL below.
    if (result->pw_dir && *result->pw_dir)
        environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(result->pw_dir));
    environment.insert(QStringLiteral("SHELL"), result->pw_shell && *result->pw_shell
                                                    ? QString::fromLocal8Bit(result->pw_shell)
                                                    : QStringLiteral("/bin/sh"));
    return environment;
}

} // namespace

// The lock is held across the look-up, so threads that ask at the same time share one query. A
// failure is cached as an empty map, so it is neither retried nor logged again until the setter
// clears it.
QMap<QString, QString> XVTaskUtils::accountEnvironment()
{
    std::lock_guard lock(accountMutex());
    if (!cachedAccount())
        cachedAccount() = accountFromPasswordDatabase();
    return *cachedAccount();
}

void XVTaskUtils::setAccountEnvironmentForTesting(const std::optional<QMap<QString, QString>> &environment)
{
    std::lock_guard lock(accountMutex());
    cachedAccount() = environment;
}

// Hands each pipe end to the one thread that will use it, polls until the child has ended, then
// stops the reader and collects the buffers. On an early return the Pipe destructors close what is
// open.
bool XVTaskUtils::runTask(XVTask &task, const std::optional<QByteArray> &inData,
                          std::optional<QByteArray> &outData, std::optional<QByteArray> &errData,
                          double timeout, const StopBlock &shouldStop, KesErrorPtr &error, bool *outputCapped)
{
    // Set before anything can fail, so that a failed launch reports false too.
    if (outputCapped)
        *outputCapped = false;
    const QString path = task.executableURL().toLocalFile();
    // Code 0 means that task.launch was given the error to fill in, so it is only logged here;
    // other codes build a new error.
    auto launchFailed = [&](int code) {
        if (code != 0)
            error = KesError::make(
                XVPOSIXErrorDomain, code,
                {{KesLocalizedDescriptionKey, platform::format(QStringLiteral("Cannot launch \"%@\": %@"),
                                                               path, qt_error_string(code))}});
        XVLogError(QStringLiteral("Error launching task: %@"), error);
        return false;
    };

    Pipe input, output, errorPipe;
    auto cancel = std::make_shared<CancelSignal>();
    // EMFILE is the fallback for an errno of 0, because launchFailed(0) would build no error for
    // the caller.
    if ((inData && !input.open()) || !output.open() || !errorPipe.open() || !cancel->isValid())
        return launchFailed(errno ? errno : EMFILE);

    XVTask::StandardStreams streams;
    streams.input = inData ? input.read : -1;
    streams.output = output.write;
    streams.error = errorPipe.write;
    if (!task.launch(streams, &error))
        return launchFailed(0);
    // The child holds its own copies; ours would keep the pipes from ever reaching their end.
    closeFd(input.read);
    closeFd(output.write);
    closeFd(errorPipe.write);

    // The write end now belongs to the writer job, which closes it; -1 stops the Pipe destructor
    // from closing it a second time.
    if (inData) {
        writeInput(*inData, input.write, cancel);
        input.write = -1;
    }

    StreamBuffer outBuffer, errBuffer;
    platform::DispatchGroup group;
    // Both enters come before the thread starts, one per stream; otherwise the wait below could
    // find an empty group and return before any output was read.
    group.enter();
    group.enter();
    int readFds[2] = {output.read, errorPipe.read};
    output.read = errorPipe.read = -1;
    // The thread borrows the buffers, the group, the descriptors and the path from this frame, so
    // it has to be joined before the function returns.
    std::thread reader([&, cancelFd = cancel->fd()] {
        StreamBuffer *buffers[2] = {&outBuffer, &errBuffer};
        drainStreams(readFds, buffers, group, cancelFd, path);
    });

    // Stays empty for a time-out of 0 or less, and for NaN, which fails both comparisons.
    std::optional<Clock::time_point> deadline;
    // A time-out beyond any real wait (infinity included) is no deadline; converting it would overflow.
    if (timeout > 0 && timeout < kLongestTimeoutSeconds)
        deadline = Clock::now() +
                   std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    std::optional<Clock::time_point> terminationRequested;
    bool timedOut = false;
    // With a time-out of 1.0, the first pass at or after 1 s sends SIGTERM, and passes more than 2
    // s after that send SIGKILL, again on each pass until the child is gone. Once termination is
    // requested, neither the deadline nor shouldStop is looked at again.
    while (task.isRunning()) {
        // The pass's sleep; the child's end wakes it early, so a child that ends is never marked timed out.
        if (task.waitForExit(kPollInterval))
            break;
        const auto now = Clock::now();
        if (terminationRequested) {
            if (now - *terminationRequested > kKillDelay && task.processIdentifier() > 0)
                task.sendSignal(SIGKILL);
        } else if (deadline && now >= *deadline) {
            // Set before terminate, so that it already applies if the child ends at once on the
            // signal.
            task.setKillsProcessGroupAtExit(true);
            task.terminate();
            terminationRequested = now;
            timedOut = true;
        } else if (shouldStop && shouldStop()) {
            task.setKillsProcessGroupAtExit(true);
            task.terminate();
            terminationRequested = now;
        }
    }

    if (timedOut)
        XVLogInfo(QStringLiteral("Task timed out after %.1fs: %@"), timeout, path);

    if (!group.wait(kPipeCloseWait))
        XVLogInfo(QStringLiteral("Task output still open after exit (backgrounded grandchild?): %@"), path);
    // Comes after the wait, so that remaining output gets its chance to be read, and before the
    // join, which could otherwise last as long as a grandchild keeps a pipe open. It also releases
    // an input writer that is still waiting.
    cancel->fire();
    reader.join();

    outData = outBuffer.take();
    errData = errBuffer.take();
    if (outputCapped)
        *outputCapped = outBuffer.wasCapped() || errBuffer.wasCapped();
    return true;
}

// Writes *error only when the launch fails. A stream with bytes that are not valid UTF-8 sets its
// out-parameter to nullopt, whereas a silent stream leaves the caller's value in place.
bool XVTaskUtils::runTask(XVTask &task, const std::optional<QString> &inString,
                          std::optional<QString> *outString, std::optional<QString> *errString,
                          double timeout, const StopBlock &shouldStop, KesErrorPtr *error)
{
    std::optional<QByteArray> inData;
    if (inString)
        inData = inString->toUtf8();
    std::optional<QByteArray> outData, errData;
    KesErrorPtr launchError;
    if (!runTask(task, inData, outData, errData, timeout, shouldStop, launchError)) {
        if (error)
            *error = launchError;
        return false;
    }
    if (outString && outData)
        *outString = decodeUTF8(*outData);
    if (errString && errData)
        *errString = decodeUTF8(*errData);
    return true;
}

std::optional<QString> XVTaskUtils::runTool(const QUrl &executableURL,
                                            const std::optional<QStringList> &arguments,
                                            const std::optional<QMap<QString, QString>> &environment,
                                            const std::optional<QString> &inString, double timeout)
{
    XVTask task;
    task.setExecutableURL(executableURL);
    if (arguments)
        task.setArguments(*arguments);
    if (environment)
        task.setEnvironment(environment);
    std::optional<QString> outString, errString;
    KesErrorPtr error;
    if (!runTask(task, inString, &outString, &errString, timeout, StopBlock(), &error))
        return std::nullopt;
    // Text is returned only after a normal exit with status 0, so a tool ended by a signal, such
    // as one killed after its time-out, gives nullopt even if it had written something.
    if (task.terminationReason() != XVTask::TerminationReason::Exit || task.terminationStatus() != 0)
        return std::nullopt;
    return outString;
}

std::optional<QString> XVTaskUtils::shellRun(const QString &commandLine, bool loginShell)
{
    QStringList arguments;
    if (loginShell)
        arguments << QStringLiteral("-l");
    arguments << QStringLiteral("-c") << commandLine;
    return runTool(userShell(), arguments, std::nullopt, std::nullopt, kShellTimeoutSeconds);
}

QUrl XVTaskUtils::userShell()
{
    // The lock spans both the look-up and the copy that is returned, so a setter on another thread
    // cannot change the URL halfway.
    std::lock_guard lock(shellMutex());
    if (cachedShell().isEmpty())
        cachedShell() = QUrl::fromLocalFile(shellFromEnvironment());
    return cachedShell();
}

void XVTaskUtils::setUserShellForTesting(const QUrl &shell)
{
    std::lock_guard lock(shellMutex());
    cachedShell() = shell;
}

QStringList XVTaskUtils::executableSearchFolders()
{
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin")};
}

std::optional<QString> XVTaskUtils::resolveExecutable(const QString &name)
{
    return resolveExecutable(name, executableSearchFolders());
}

std::optional<QString> XVTaskUtils::resolveExecutable(const QString &name, const QStringList &folders)
{
    // A slash would let the name lead out of the folder it is joined to.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    // Folder order decides: a name present in both /usr/local/bin and /usr/bin gives the one in
    // /usr/local/bin.
    for (const QString &folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (XVExtensions::isReachableExecutableFileURL(QUrl::fromLocalFile(candidate)))
            return candidate;
    }
    return std::nullopt;
}

// A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '', which is
// still one argument.
QString XVTaskUtils::shellQuoted(const QString &word)
{
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<QString> XVTaskUtils::which(const QString &name, bool loginShell)
{
    if (name.isEmpty())
        return std::nullopt;
    // POSIX shells (and fish) look a command up with the built-in "command -v"; the C shells have a
    // built-in "which" instead.
    const QString shellName = QFileInfo(userShell().toLocalFile()).fileName();
    const QString lookup = (shellName == QLatin1String("csh") || shellName == QLatin1String("tcsh"))
                               ? QStringLiteral("which")
                               : QStringLiteral("command -v");
    const std::optional<QString> output =
        shellRun(lookup + QLatin1Char(' ') + shellQuoted(name) + QLatin1Char('\n'), loginShell);
    // Covers a failed launch, a time-out that killed the shell and a look-up that exited with a
    // non-zero status, as it does for an unknown command.
    if (!output)
        return std::nullopt;
    // The shell ends its answer with a newline, which would otherwise become part of the result:
    // "/usr/bin/git\n" gives "/usr/bin/git".
    const QString trimmed = XVStringTransform::stringByTrimmingWhitespaceAndNewlines(*output);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
