// A small application for the desktop tests to select text in, copy from and paste into: a line edit, a
// text edit and an Edit menu (the second menu, after File) with Cut, Copy and Paste on their standard
// shortcuts. Accessibility is always on so that its tree is on the accessibility bus.
//
//   KestrixTestApp [--title T] [--line TEXT] [--text TEXT] [--focus line|text] [--select-all]
//                  [--select START:LENGTH] [--password]
//
// --password makes the line edit a password field (shown as bullets, a secure text field on the bus).
//
// --select selects that range of the text edit, in UTF-16 units (a length of 0 places the caret).
//
// Once its window is shown and focused it prints "ready <window id>" on standard output. Every change to
// the text edit's contents is printed as "text <contents with newlines as \n>", so tests can see a paste,
// and every change to the line edit's as "line <contents>".

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

static void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KestrixTestApp"));
    QApplication::setDesktopFileName(QStringLiteral("org.kestrix.TestApp"));

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("title"), QStringLiteral("Window title"), QStringLiteral("title"),
                      QStringLiteral("Kestrix Test App")});
    parser.addOption({QStringLiteral("line"), QStringLiteral("Line edit text"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("text"), QStringLiteral("Text edit text"), QStringLiteral("text")});
    parser.addOption({QStringLiteral("focus"), QStringLiteral("line or text"), QStringLiteral("which"),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("select-all"), QStringLiteral("Select all of the focused field")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Make the line edit a password field")});
    parser.addOption({QStringLiteral("select"), QStringLiteral("Select a range of the text edit"),
                      QStringLiteral("start:length")});
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(parser.value(QStringLiteral("title")));
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *line = new QLineEdit(parser.value(QStringLiteral("line")), central);
    line->setObjectName(QStringLiteral("line"));
    line->setAccessibleName(QStringLiteral("Line"));
    if (parser.isSet(QStringLiteral("password")))
        line->setEchoMode(QLineEdit::Password);
    auto *text = new QTextEdit(central);
    text->setObjectName(QStringLiteral("text"));
    text->setAccessibleName(QStringLiteral("Text"));
    text->setAcceptRichText(false);
    text->setPlainText(parser.value(QStringLiteral("text")));
    layout->addWidget(line);
    layout->addWidget(text);
    window.setCentralWidget(central);

    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &app, &QApplication::quit);
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    auto focusedCall = [&](auto lineCall, auto textCall) {
        QWidget *w = QApplication::focusWidget();
        if (w == line)
            lineCall();
        else if (w == text)
            textCall();
    };
    edit->addAction(QStringLiteral("Cu&t"), QKeySequence::Cut, &window,
                    [&] { focusedCall([&] { line->cut(); }, [&] { text->cut(); }); });
    edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, &window,
                    [&] { focusedCall([&] { line->copy(); }, [&] { text->copy(); }); });
    edit->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, &window,
                    [&] { focusedCall([&] { line->paste(); }, [&] { text->paste(); }); });
    edit->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, &window,
                    [&] { focusedCall([&] { line->selectAll(); }, [&] { text->selectAll(); }); });

    QObject::connect(text, &QTextEdit::textChanged, text, [text] {
        say(QStringLiteral("text ") + text->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    });

    QObject::connect(line, &QLineEdit::textChanged, line,
                     [](const QString &contents) { say(QStringLiteral("line ") + contents); });

    window.resize(640, 400);
    window.move(100, 100);
    window.show();
    QWidget *focus = parser.value(QStringLiteral("focus")) == QStringLiteral("line")
                         ? static_cast<QWidget *>(line)
                         : static_cast<QWidget *>(text);
    window.activateWindow();
    window.raise();
    focus->setFocus();
    if (parser.isSet(QStringLiteral("select-all"))) {
        if (focus == line)
            line->selectAll();
        else
            text->selectAll();
    }
    if (parser.isSet(QStringLiteral("select"))) {
        const QStringList range = parser.value(QStringLiteral("select")).split(QLatin1Char(':'));
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(range.value(0).toInt());
        cursor.setPosition(range.value(0).toInt() + range.value(1).toInt(), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }
    // Ready once the window is mapped and has focus (or after a second without a window manager's say).
    auto announced = std::make_shared<bool>(false);
    auto announce = [&window, announced] {
        if (*announced)
            return;
        *announced = true;
        say(QStringLiteral("ready %1").arg(window.winId()));
    };
    QObject::connect(&app, &QApplication::focusChanged, &window,
                     [&window, announce](QWidget *, QWidget *now) {
                         if (now && now->window() == &window && window.isActiveWindow())
                             announce();
                     });
    QTimer::singleShot(0, &window, [&window, announce] {
        if (window.isActiveWindow())
            announce();
    });
    QTimer::singleShot(1500, &window, announce);
    return app.exec();
}
