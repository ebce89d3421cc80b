#pragma once

// A boolean that one party at a time can raise. Not locked on its own: XVFlagCache guards the flags it
// hands out.

class XVFlag {
public:
    bool on() const { return m_on; }

    /// Turns the flag on; false when it was on already.
    bool tryRaise();
    void lower() { m_on = false; }

private:
    bool m_on = false;
};
