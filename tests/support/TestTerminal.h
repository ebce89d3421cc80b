#pragma once

// A terminal as the desktop tests and the benchmarks meet it: xterm (off the accessibility bus, its
// selections in PRIMARY) with the core "fixed" font, one line of text printed by its shell and then
// nothing more, found on screen by its title. Character cells are 6 by 13 pixels, 2 pixels in from the
// terminal's own window, so a test can aim at a word by its column.

#include <QPointF>
#include <QProcess>
#include <QString>

namespace kestest {

class TestTerminal {
public:
    struct Options {
        QString title = QStringLiteral("Kestrix Test Terminal");
        /// The line the shell prints first.
        QString text;
        /// Columns x rows + x + y, as xterm's -geometry takes it.
        QString geometry = QStringLiteral("60x5+100+100");
        /// A shell command run before the text is printed (a trap, for instance).
        QString prologue;
    };

    explicit TestTerminal(const Options &options);
    ~TestTerminal();
    TestTerminal(const TestTerminal &) = delete;
    TestTerminal &operator=(const TestTerminal &) = delete;

    /// True once the window is mapped and the text printed.
    bool isReady() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }
    /// The top-left corner of the terminal's own window (inside the window manager's frame).
    QPointF origin() const { return m_origin; }
    /// The middle of the character cell at column and row (both from 0).
    QPointF cellCenter(int column, int row = 0) const;

private:
    QProcess m_process;
    QPointF m_origin;
    bool m_ready = false;
};

} // namespace kestest
