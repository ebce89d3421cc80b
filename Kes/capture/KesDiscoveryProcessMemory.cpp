/*
 * Keeps a hash from pid to the last answer, each stamped with the process's start date when it was
 * stored. Reading an entry compares that stamp with the current start date and drops the entry
 * when they differ. Observers registered after construction feed the two forget methods, holding
 * only weak references, so a late notice finds nothing to act on once the object is gone.
 */
#include "Kes/capture/KesDiscoveryProcessMemory.h"

#include "XVKit/XVDispatch.h"

namespace {
const QString kTrustNotice = QStringLiteral("XVUniversalAccessStateChangedNotification");
} // namespace

std::shared_ptr<KesDiscoveryProcessMemory> KesDiscoveryProcessMemory::create()
{
    return create(Seams{});
}

std::shared_ptr<KesDiscoveryProcessMemory> KesDiscoveryProcessMemory::create(Seams seams)
{
    // The private constructor rules out make_shared, and observing has to wait until a shared_ptr
    // owns the object, because weak_from_this() would still be empty inside the constructor.
    std::shared_ptr<KesDiscoveryProcessMemory> memory(new KesDiscoveryProcessMemory(std::move(seams)));
    if (memory->m_seams.observe)
        memory->startObserving();
    return memory;
}

KesDiscoveryProcessMemory::KesDiscoveryProcessMemory(Seams seams) : m_seams(std::move(seams))
{
    if (!m_seams.startDateForPid)
        m_seams.startDateForPid = [](qint32 pid) {
            return platform::Workspace::shared()->launchDateForPid(pid);
        };
}

KesDiscoveryProcessMemory::~KesDiscoveryProcessMemory()
{
    // A zero token means startObserving() never ran, so there is nothing to remove.
    if (m_workspace && m_workspaceToken)
        m_workspace->removeObserver(m_workspaceToken);
}

void KesDiscoveryProcessMemory::startObserving()
{
    const std::weak_ptr<KesDiscoveryProcessMemory> weak = weak_from_this();
    m_workspace = platform::Workspace::shared();
    m_workspaceToken = m_workspace->addObserver(
        [weak](platform::WorkspaceChange change, const platform::RunningApplication &app) {
            if (change != platform::WorkspaceChange::Terminated)
                return;
            if (const auto self = weak.lock())
                self->forgetPid(app.pid);
        });
    // Switched on, accessibility may now read applications that had nothing to say; switched off, it
    // reads none. Either way what was learnt no longer holds. The notice comes on the poster's thread.
    m_trustObservation =
        platform::NotificationObservation(kTrustNotice, nullptr, [weak](const platform::Notification &) {
            // m_entries has no lock, so clearing it moves to the main thread; the weak reference
            // is tried only there, since the object may go in between.
            XVWarpToMain([weak] {
                if (const auto self = weak.lock())
                    self->forgetAll();
            });
        });
}

KesDiscoveryProcessMemory::Answer KesDiscoveryProcessMemory::answerForPid(qint32 pid)
{
    const auto it = m_entries.constFind(pid);
    if (it == m_entries.cend())
        return Answer::Unknown;
    // An entry stored for pid 4242 started at 10:00 is dropped when that pid now reports 10:05.
    // Two absent dates compare equal.
    if (m_seams.startDateForPid(pid) != it->startDate) {
        m_entries.remove(pid);
        return Answer::Unknown;
    }
    return it->answer;
}

void KesDiscoveryProcessMemory::rememberAnswer(qint32 pid, Answer answer)
{
    if (pid <= 0)
        return;
    // Unknown is never stored, so a missing entry is its only form.
    if (answer == Answer::Unknown) {
        m_entries.remove(pid);
        return;
    }
    m_entries.insert(pid, Entry{m_seams.startDateForPid(pid), answer});
}

void KesDiscoveryProcessMemory::forgetPid(qint32 pid)
{
    m_entries.remove(pid);
}

void KesDiscoveryProcessMemory::forgetAll()
{
    m_entries.clear();
}

QString KesDiscoveryProcessMemory::nameOfAnswer(Answer answer)
{
    switch (answer) {
    case Answer::NoApplication:
        return QStringLiteral("no application");
    case Answer::NoFocusedText:
        return QStringLiteral("no focused text");
    case Answer::NoTextInterface:
        return QStringLiteral("no text interface");
    case Answer::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}
