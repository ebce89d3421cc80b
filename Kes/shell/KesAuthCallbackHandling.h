#pragma once

// The sign-in coordinator as the shell sees it: "kestrix://callback…" URLs go to it whole.

#include <QUrl>

class KesAuthCallbackHandling {
public:
    virtual ~KesAuthCallbackHandling() = default;

    virtual void handleCallbackUrl(const QUrl &url) = 0;
};
