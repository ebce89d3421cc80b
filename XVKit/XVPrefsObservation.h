#pragma once

// Observation of one defaults key through the program's defaults controller ("values.<key>").

#include "XVKit/XVKeyValueObserver.h"

#include <QString>

/// Starts observing the key with XVKeyValueObserver options; the observer must stop before it is destroyed.
void observePrefsKey(XVKeyValueObserver *observer, const QString &key, unsigned options = 0,
                     void *context = nullptr);
void stopObservingPrefsKey(XVKeyValueObserver *observer, const QString &key);
