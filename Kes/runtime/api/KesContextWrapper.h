#pragma once

// The script object `context`: the target application of one event, held weakly. The page address and
// title of a known browser are captured from the page on the first read (once per event).
//
// What the target allows (`canPaste`, `canCopy`, `canCut`, `hasFormatting`) is the text analysis's
// answer for the event, read through the abilities reader that the analysis installs; without one the
// target allows nothing, so scripts copy where they would paste.

#include "Platform/javascript/JSNativeClass.h"

#include <QString>

#include <functional>
#include <memory>

class KesEvent;

class KesContextWrapper {
public:
    /// What the target application lets the program do with the selection.
    struct Abilities {
        bool paste = false;
        bool copy = false;
        bool cut = false;
        bool formatting = false;
    };
    using AbilitiesReader = std::function<Abilities(const KesEvent &event)>;

    explicit KesContextWrapper(const std::shared_ptr<KesEvent> &event);

    static platform::JSNativeClassPtr nativeClass();

    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }

    QString appName() const;
    QString appIdentifier() const;
    /// "" unless the target is a known browser.
    QString browserUrl() const;
    QString browserTitle() const;

    /// The event's abilities: the installed reader's, else its text analysis's; none for a missing event
    /// or one without analysis.
    static Abilities abilitiesOf(const std::shared_ptr<KesEvent> &event);
    /// Installs a reader in place of the text analysis (tests; empty: the analysis). Thread-safe.
    static void setAbilitiesReader(AbilitiesReader reader);

private:
    std::weak_ptr<KesEvent> m_event;
};
