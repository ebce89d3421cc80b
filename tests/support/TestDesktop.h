#pragma once

// Helpers for the tests that run inside the test desktop (scripts/test-desktop.sh): the small test
// application and the command-line tools that play the user (xdotool, xclip).

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestest {

/// True inside the test desktop. Desktop tests assert it first, so that a run outside the desktop fails
/// with a clear message instead of passing vacuously.
bool inTestDesktop();

/// Runs a tool to completion (at most timeoutMs) and returns its standard output; stdinData is written
/// to its input first. *exitCode, if given, receives the exit status (-1 if it did not finish).
QByteArray runTool(const QString &program, const QStringList &args, int *exitCode = nullptr,
                   const QByteArray &stdinData = {}, int timeoutMs = 10000);

/// xdotool with the given arguments; true if it exited with 0.
bool xdotool(const QStringList &args);

/// The CLIPBOARD's text as xclip reads it (target UTF8_STRING unless another is named).
QByteArray xclipRead(const QString &target = QStringLiteral("UTF8_STRING"));
/// Puts data on CLIPBOARD through xclip, which keeps serving it in the background until another owner
/// takes over. Returns true once the clipboard serves exactly data under target.
bool xclipWrite(const QByteArray &data, const QString &target = QStringLiteral("UTF8_STRING"));

/// The test application (tests/support/testapp), started with the given options and waited for until its
/// window is shown and focused. Its standard output lines stay readable through lines().
class TestApp {
public:
    struct Options {
        QString title = QStringLiteral("Kestrix Test App");
        QString line;
        QString text;
        QString focus = QStringLiteral("text"); // "line" or "text"
        bool selectAll = false;
        /// A range of the text edit to select, in UTF-16 units (location, length); none when negative.
        qsizetype selectStart = -1;
        qsizetype selectLength = 0;
        /// "qt" (KestrixTestApp), "gtk" (KestrixGtkTestApp) or "gtk4" (KestrixGtk4TestApp, which has no
        /// menu bar): the same window in each toolkit.
        QString toolkit = QStringLiteral("qt");
        /// More arguments (the GTK application's --no-primary and --no-copy, for instance).
        QStringList extraArguments;
        /// Variables set in the application's environment (NO_AT_BRIDGE=1 keeps GTK off the bus).
        QHash<QString, QString> environment;

        /// The text edit holding text, all of it selected and focused.
        static Options selectedText(const QString &text)
        {
            Options options;
            options.text = text;
            options.selectAll = true;
            return options;
        }
    };

    explicit TestApp(const Options &options);
    TestApp() : TestApp(Options{}) {}
    ~TestApp();
    TestApp(const TestApp &) = delete;
    TestApp &operator=(const TestApp &) = delete;

    /// True once the application said it is ready (its window is mapped and focused).
    bool isReady() const { return m_windowId != 0; }
    qint64 pid() const;
    quint32 windowId() const { return m_windowId; }
    /// Every line the application printed so far, without the trailing newline.
    QStringList lines();
    /// Waits until a line starting with prefix appears; returns it (empty after the timeout).
    QString waitForLine(const QString &prefix, int timeoutMs = 5000);
    /// The latest "text ..." line's contents (the text edit's contents, newlines as "\n").
    QString lastText();
    /// The latest "line ..." line's contents (the line edit's contents).
    QString lastLine();
    /// Ends the application and waits for it.
    void quit();

    /// The test application's executable for the toolkit ("qt", "gtk" or "gtk4").
    static QString executablePath(const QString &toolkit = QStringLiteral("qt"));

private:
    void readOutput();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_lines;
    quint32 m_windowId = 0;
};

} // namespace kestest
