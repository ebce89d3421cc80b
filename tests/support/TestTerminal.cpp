#include "TestTerminal.h"

#include "TestDesktop.h"
#include "TestSupport.h"

#include <QStringList>

namespace kestest {

namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;
constexpr int kInset = 2;

/// Where xwininfo puts the named window, when it finds it mapped.
bool windowOrigin(const QString &title, QPointF *origin)
{
    int exitCode = -1;
    const QString info = QString::fromUtf8(
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title}, &exitCode, {}, 3000));
    if (exitCode != 0 || !info.contains(QStringLiteral("IsViewable")))
        return false;
    bool x = false, y = false;
    for (const QString &line : info.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Absolute upper-left X:")))
            origin->setX(line.section(QLatin1Char(':'), 1).trimmed().toDouble(&x));
        if (line.contains(QStringLiteral("Absolute upper-left Y:")))
            origin->setY(line.section(QLatin1Char(':'), 1).trimmed().toDouble(&y));
    }
    return x && y;
}

} // namespace

TestTerminal::TestTerminal(const Options &options)
{
    QString script = options.prologue.isEmpty() ? QString() : options.prologue + QStringLiteral("; ");
    // printf with the text as its argument: nothing in it is read as a format or by the shell.
    script += QStringLiteral("printf '%s\\n' \"$0\"; while :; do sleep 1; done");
    m_process.start(QStringLiteral("xterm"),
                    {QStringLiteral("-title"), options.title, QStringLiteral("-geometry"), options.geometry,
                     QStringLiteral("-fn"), QStringLiteral("fixed"), QStringLiteral("-e"),
                     QStringLiteral("sh"), QStringLiteral("-c"), script, options.text});
    if (!m_process.waitForStarted(5000))
        return;
    if (!pumpUntil([&] { return windowOrigin(options.title, &m_origin); }, 10000))
        return;
    // The shell's first line comes after the window is mapped.
    pumpFor(500);
    m_ready = true;
}

TestTerminal::~TestTerminal()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QPointF TestTerminal::cellCenter(int column, int row) const
{
    return m_origin + QPointF(kInset + kCellWidth * column + kCellWidth / 2.0,
                              kInset + kCellHeight * row + kCellHeight / 2.0);
}

} // namespace kestest
