#pragma once

// What the runtime sees of a selection event: the script objects `input` and `context` and the object the
// global `kestrix` denotes during the event's script work. The selection event of capture is one; the
// runtime stands below capture, so it knows events only through this part.

#include <memory>

class KesJSRef;

class KesScriptEvent {
public:
    virtual ~KesScriptEvent();

    /// The script object `input` (the selection); null when the event has none.
    std::shared_ptr<KesJSRef> selection() const { return m_selection; }
    void setSelection(std::shared_ptr<KesJSRef> selection) { m_selection = std::move(selection); }
    /// The script object `context`.
    std::shared_ptr<KesJSRef> context() const { return m_context; }
    void setContext(std::shared_ptr<KesJSRef> context) { m_context = std::move(context); }
    /// The object the global `kestrix` denotes during the event's script work.
    std::shared_ptr<KesJSRef> methods() const { return m_methods; }
    void setMethods(std::shared_ptr<KesJSRef> methods) { m_methods = std::move(methods); }

private:
    std::shared_ptr<KesJSRef> m_selection, m_context, m_methods;
};

using KesScriptEventPtr = std::shared_ptr<KesScriptEvent>;
