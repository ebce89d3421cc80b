#pragma once

// Gives every new selection event its script-facing objects: `input` (KesSelectionWrapper) and `context`
// (KesContextWrapper) and the methods object of the global `kestrix` (KesMethodsWrapper), each holding
// the event weakly and shown to scripts in whichever context runs the event's functions; also the
// `kestrix.options` builder and the spell checker and dictionary behind the `util` look-ups. Installed
// once at start-up by the application and by the command-line harness.

#include <memory>

class KesEvent;

class KesEventScriptObjects {
public:
    KesEventScriptObjects() = delete;

    /// Makes the event's objects from now on (KesEvent::setScriptObjectsMaker), and has every new script
    /// context get the `pasteboard` global.
    static void install();
    /// Takes back everything install() put in place (tests that installed it).
    static void uninstall();
    /// Attaches the objects to one event.
    static void attach(const std::shared_ptr<KesEvent> &event);
};
