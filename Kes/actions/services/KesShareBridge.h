#pragma once

// `kestrix.share(serviceName, items)`: texts and links (objects with "url" or "href") handed to a sharing
// service by name ("com.apple.messages.ShareExtension" also means the compose-message service). Argument
// and look-up failures throw at the call; the promise settles when the share ends: a cancellation by the
// user resolves it, a failure rejects it ("The share failed" when the service says nothing). The share
// itself starts on the main thread. Linux has no sharing services: the call throws "shareText: sharing is
// not available on this system".

#include "Platform/javascript/JSValue.h"

/// On the runtime queue in the caller's frame. The promise, or the empty value after throwing.
platform::JSValue KesShareItemsWithService(const platform::JSValue &serviceName,
                                           const platform::JSValue &items);
