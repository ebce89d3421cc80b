#pragma once

// Hands "kestrix://callback…" URLs that reach the shell (from this launch or, through the instance
// channel, from later ones) to the program's sign-in coordinator.

#include "Kes/shell/KesAuthCallbackHandling.h"

class KesAuthCallbackForwarder : public KesAuthCallbackHandling {
public:
    /// The coordinator's verdict is for the browser page of the HTTP form; a scheme callback has no page.
    void handleCallbackUrl(const QUrl &url) override;
};
