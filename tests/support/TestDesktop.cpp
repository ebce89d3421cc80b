/*
 * Starts the external tools and the small applications that the desktop tests work with. runTool()
 * is the base of the xdotool and clipboard helpers: it feeds a program, turns the event loop until
 * the program ends and returns its output. TestApp keeps its application running and learns its
 * state from the lines it prints; readOutput() collects them in m_lines, and the waiting and
 * last-value methods search that list. Because lines stay in the list, a search also sees what was
 * printed before it began.
 */
#include "TestDesktop.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace kestest {

bool inTestDesktop()
{
    // Both are needed: the variable marks the test desktop, and a display must be there to connect
    // to.
    return qEnvironmentVariable("KES_IN_TEST_DESKTOP") == QStringLiteral("1") &&
           !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The exit code is -1 if the tool does not start, crashes or outlives timeoutMs, and the tool's
// own otherwise. Starting and running each get the full timeoutMs. Output printed before a timeout
// is still returned.
QByteArray runTool(const QString &program, const QStringList &args, int *exitCode,
                   const QByteArray &stdinData, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    if (!stdinData.isEmpty())
        process.write(stdinData);
    // Tells the tool that its input has ended, once the data above is written; a tool that reads
    // to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    // Pump the event loop while waiting: the tool may need this process to answer (a clipboard read
    // of contents that this process owns, say).
    const bool finished = pumpUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &args)
{
    int code = -1;
    runTool(QStringLiteral("xdotool"), args, &code);
    return code == 0;
}

QByteArray xclipRead(const QString &target)
{
    return runTool(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-t"), target});
}

bool xclipWrite(const QByteArray &data, const QString &target)
{
    // xclip reads the file, takes the selection and leaves a child in the background serving it until
    // another owner takes over; its output goes nowhere so that nothing waits on its pipes.
    const QString path = makeTempDir() + QStringLiteral("/clip");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    // Closing flushes the buffered bytes, so that xclip finds the whole file when it opens the
    // path.
    file.close();
    int code = -1;
    // target and path travel as the script's $1 and $2 instead of being pasted into it, so spaces
    // or quotes in them do no harm; the second "sh" fills $0.
    runTool(QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("xclip -selection clipboard -t \"$1\" -i \"$2\" >/dev/null 2>&1"),
             QStringLiteral("sh"), target, path},
            &code);
    if (code != 0)
        return false;
    // xclip takes the selection in its background child, after the parent has exited: wait until the
    // clipboard really serves the new contents, so a test never reads the previous owner's.
    return pumpUntil([&] { return xclipRead(target) == data; }, 10000);
}

TestApp::TestApp(const Options &options)
{
    m_process = std::make_unique<QProcess>();
    QStringList args{QStringLiteral("--title"), options.title, QStringLiteral("--focus"), options.focus};
    if (!options.line.isEmpty())
        args << QStringLiteral("--line") << options.line;
    if (!options.text.isEmpty())
        args << QStringLiteral("--text") << options.text;
    if (options.selectAll)
        args << QStringLiteral("--select-all");
    // A negative start means no selection. Start 3 with length 5 is passed as "3:5".
    if (options.selectStart >= 0)
        args << QStringLiteral("--select")
             << QStringLiteral("%1:%2").arg(options.selectStart).arg(options.selectLength);
    args << options.extraArguments;
    if (!options.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = options.environment.begin(); it != options.environment.end(); ++it)
            env.insert(it.key(), it.value());
        m_process->setProcessEnvironment(env);
    }
    // Standard output stays a pipe for readOutput(), while errors appear among the test's own.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(executablePath(options.toolkit), args);
    if (!m_process->waitForStarted(5000))
        return;
    // The application announces itself with "ready " and its window's number, which mid(6) cuts
    // out. If the line does not come in time or the application exits first, m_windowId is not set
    // here.
    const QString ready = waitForLine(QStringLiteral("ready "), 15000);
    if (!ready.isEmpty())
        m_windowId = ready.mid(6).toUInt();
}

TestApp::~TestApp()
{
    quit();
}

qint64 TestApp::pid() const
{
    return m_process ? m_process->processId() : 0;
}

void TestApp::readOutput()
{
    if (!m_process)
        return;
    // Output arrives in pieces that may end in mid-line. "text a\nli" yields the line "text a",
    // and "li" waits in m_pending for the rest.
    m_pending += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
    }
}

QStringList TestApp::lines()
{
    readOutput();
    return m_lines;
}

QString TestApp::waitForLine(const QString &prefix, int timeoutMs)
{
    QString found;
    // Counting from 0 includes lines that arrived before this call, so a second wait for the same
    // prefix finds the first such line again. Within one call, seen spares each round the lines
    // already checked.
    qsizetype seen = 0;
    pumpUntil(
        [&] {
            readOutput();
            for (; seen < m_lines.size(); ++seen) {
                if (m_lines[seen].startsWith(prefix)) {
                    found = m_lines[seen];
                    return true;
                }
            }
            // An application that has ended stops the wait early, and the result is then empty.
            return m_process->state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
}

QString TestApp::lastText()
{
    readOutput();
    // Searched from the end, so the newest report wins: after "text a" and "text b" the result is
    // "b". Empty means either an empty text or no report yet.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        if (m_lines[i].startsWith(QStringLiteral("text ")))
            return m_lines[i].mid(5);
    }
    return {};
}

QString TestApp::lastLine()
{
    readOutput();
    // Works as in lastText(), with the "line " reports instead.
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        if (m_lines[i].startsWith(QStringLiteral("line ")))
            return m_lines[i].mid(5);
    }
    return {};
}

void TestApp::quit()
{
    // Makes a repeated call harmless, such as the destructor's after a test has already quit the
    // application.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

QString TestApp::executablePath(const QString &toolkit)
{
    if (toolkit == QLatin1String("gtk"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/KestrixGtkTestApp");
    if (toolkit == QLatin1String("gtk4"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/KestrixGtk4TestApp");
    // Any other toolkit name, an empty one included, ends up here.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/KestrixTestApp");
}

} // namespace kestest
