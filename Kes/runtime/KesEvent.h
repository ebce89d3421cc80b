#pragma once

// The selection event as script work sees it so far: the script objects `input` and `context` handed to
// population and action functions, and the `kestrix` methods object. Selection capture fills in the rest.

#include <QtGlobal>

#include <memory>

class KesJSRef;
class KesEvent;
using KesEventPtr = std::shared_ptr<KesEvent>;

class KesEvent {
public:
    /// An event without a selection, for the command-line harness and tests.
    static KesEventPtr mockEvent();

    /// The script object `input` (the selection); null when the event has none.
    std::shared_ptr<KesJSRef> selection() const { return m_selection; }
    void setSelection(std::shared_ptr<KesJSRef> selection) { m_selection = std::move(selection); }
    /// The script object `context`.
    std::shared_ptr<KesJSRef> context() const { return m_context; }
    void setContext(std::shared_ptr<KesJSRef> context) { m_context = std::move(context); }
    /// The object the global `kestrix` denotes during the event's script work.
    std::shared_ptr<KesJSRef> methods() const { return m_methods; }
    void setMethods(std::shared_ptr<KesJSRef> methods) { m_methods = std::move(methods); }
    /// The target application's process id; 0 when there is none.
    qint32 pid() const { return m_pid; }
    void setPid(qint32 pid) { m_pid = pid; }

private:
    std::shared_ptr<KesJSRef> m_selection;
    std::shared_ptr<KesJSRef> m_context;
    std::shared_ptr<KesJSRef> m_methods;
    qint32 m_pid = 0;
};
