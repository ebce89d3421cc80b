#include "XVKit/XVPrefsObservation.h"

#include "XVKit/XVDefaults.h"
#include "XVKit/XVStringTransform.h"

void observePrefsKey(XVKeyValueObserver *observer, const QString &key, unsigned options, void *context)
{
    XVDefaults::defaultsController().addObserver(observer, XVStringTransform::withValuesPrefix(key), options,
                                                 context);
}

void stopObservingPrefsKey(XVKeyValueObserver *observer, const QString &key)
{
    XVDefaults::defaultsController().removeObserver(observer, XVStringTransform::withValuesPrefix(key));
}
