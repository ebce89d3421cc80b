#pragma once

// The Actions pane's own clipboard: one row remembered by its layout item identifier, and whether it was
// copied or cut. Nothing of it reaches the system clipboard, which keeps what the user put there; it
// lives as long as the pane and is never saved. Main thread.

#include <QString>

class KesPrefsActionsClipboard {
public:
    enum class Mode { Copy = 0, Cut = 1 };

    void stash(const QString &layoutItemIdentifier, Mode mode)
    {
        m_layoutItemIdentifier = layoutItemIdentifier;
        m_mode = mode;
    }
    /// Forgets the row; the mode stays, as a later stash sets it anew.
    void clear() { m_layoutItemIdentifier.clear(); }

    const QString &layoutItemIdentifier() const { return m_layoutItemIdentifier; }
    Mode mode() const { return m_mode; }
    bool isEmpty() const { return m_layoutItemIdentifier.isEmpty(); }

private:
    QString m_layoutItemIdentifier;
    Mode m_mode = Mode::Copy;
};
