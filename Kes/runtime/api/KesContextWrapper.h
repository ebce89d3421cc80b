#pragma once

// The script object `context`: the target application of one event, held weakly. The page address and
// title of a known browser are captured from the page on the first read (once per event).
//
// What the target allows (`canPaste`, `canCopy`, `canCut`, `hasFormatting`) comes from the text analysis,
// which is not attached to events yet; those properties are not offered until it is.

#include "Platform/javascript/JSNativeClass.h"

#include <QString>

#include <memory>

class KesEvent;

class KesContextWrapper {
public:
    explicit KesContextWrapper(const std::shared_ptr<KesEvent> &event);

    static platform::JSNativeClassPtr nativeClass();

    std::shared_ptr<KesEvent> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<KesEvent> &event) { m_event = event; }

    QString appName() const;
    QString appIdentifier() const;
    /// "" unless the target is a known browser.
    QString browserUrl() const;
    QString browserTitle() const;

private:
    std::weak_ptr<KesEvent> m_event;
};
