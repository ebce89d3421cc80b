#pragma once

// Remembers, per process, what accessibility answered when discovery last read the process's selection
// by it, so that a process whose selection accessibility cannot read (no application on the bus, no
// focused text, no text interface) is asked for its PRIMARY selection at once the next time, without
// waiting for an accessibility run that is known to find nothing. A process is its pid together with its
// start time: a pid the system gives to a new process names a new process. A process's entry goes when it
// quits, and every entry goes when accessibility is switched on or off, since that changes what every
// application answers. Used on the main thread.

#include "Platform/notification/NotificationCenter.h"
#include "Platform/workspace/Workspace.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KesDiscoveryProcessMemory : public std::enable_shared_from_this<KesDiscoveryProcessMemory> {
public:
    enum class Answer {
        /// Nothing known: the process has not been read, or it answered with text.
        Unknown,
        /// Accessibility knows no application for the process.
        NoApplication,
        /// The application is on the bus, but the selection was in no text control or web area.
        NoFocusedText,
        /// The text control or web area tells no selected text.
        NoTextInterface,
    };

    struct Seams {
        /// When the process started; the workspace's launch date when not set.
        std::function<std::optional<QDateTime>(qint32 pid)> startDateForPid;
        /// Follow the workspace's quits and the accessibility state (off for tests that drive the handlers).
        bool observe = true;
    };

    static std::shared_ptr<KesDiscoveryProcessMemory> create();
    static std::shared_ptr<KesDiscoveryProcessMemory> create(Seams seams);
    ~KesDiscoveryProcessMemory();
    KesDiscoveryProcessMemory(const KesDiscoveryProcessMemory &) = delete;
    KesDiscoveryProcessMemory &operator=(const KesDiscoveryProcessMemory &) = delete;

    /// What the process answered last; Unknown for a pid that now names another process.
    Answer answerForPid(qint32 pid);
    /// Keeps the process's answer; Unknown forgets it.
    void rememberAnswer(qint32 pid, Answer answer);
    void forgetPid(qint32 pid);
    void forgetAll();

    /// The answer as the event's log shows it.
    static QString nameOfAnswer(Answer answer);

private:
    explicit KesDiscoveryProcessMemory(Seams seams);
    void startObserving();

    struct Entry {
        std::optional<QDateTime> startDate;
        Answer answer = Answer::Unknown;
    };

    Seams m_seams;
    QHash<qint32, Entry> m_entries;
    std::shared_ptr<platform::Workspace> m_workspace;
    int m_workspaceToken = 0;
    platform::NotificationObservation m_trustObservation;
};
