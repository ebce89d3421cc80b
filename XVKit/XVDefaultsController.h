#pragma once

// The observable face of a defaults store: the value of a key is reached by the key path
// "values.<key>" (everything after "values." is the key, dots included), and observers of such a key
// path hear of every change of the key's effective value.
//
// Observation belongs to the main thread: a change made on the main thread is delivered synchronously,
// before the setter returns; a change made on another thread is delivered later on the main queue, to the
// observers still registered when it arrives, with the values from the moment of the change. The object
// passed to observers is the controller.

#include "XVKit/XVKeyValueObserver.h"

#include "Platform/defaults/UserDefaults.h"

#include <QString>
#include <QVariant>

#include <memory>

class XVDefaultsController {
public:
    explicit XVDefaultsController(std::shared_ptr<platform::UserDefaults> defaults);
    ~XVDefaultsController();
    XVDefaultsController(const XVDefaultsController &) = delete;
    XVDefaultsController &operator=(const XVDefaultsController &) = delete;

    platform::UserDefaults &defaults() const;

    /// The key of "values.<key>", or a null string for any other key path.
    static QString keyForKeyPath(const QString &keyPath);

    /// The value of "values.<key>"; invalid for other key paths.
    QVariant valueForKeyPath(const QString &keyPath) const;
    /// Stores a value under "values.<key>" (an invalid value removes it); false for other key paths or
    /// values the store refuses.
    bool setValueForKeyPath(const QVariant &value, const QString &keyPath);

    /// Starts an observation of "values.<key>" with XVKeyValueObserver options. The observer is not owned
    /// and must be removed before it is destroyed. Observing twice gives two observations. False (and
    /// logged) for any other key path.
    bool addObserver(XVKeyValueObserver *observer, const QString &keyPath, unsigned options = 0,
                     void *context = nullptr);
    /// Ends the most recent observation of the key path by the observer; changes still on their way to
    /// the main queue are not delivered to it.
    void removeObserver(XVKeyValueObserver *observer, const QString &keyPath);

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};
