#pragma once

// The local half of XVUniversalMonitor: an application-wide event filter that calls the block for the
// program's own input events of the mask's types and lets every event through unchanged.

#include "XVKit/XVUniversalMonitor.h"

#include <QObject>

#include <optional>

class QEvent;

class XVLocalEventFilter final : public QObject {
public:
    /// Installs itself on the application; removed again when destroyed.
    XVLocalEventFilter(quint64 mask, XVUniversalMonitorBlock block);
    ~XVLocalEventFilter() override;

    /// The event type of a Qt input event, or none for events that are not input.
    static std::optional<quint32> eventTypeFor(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    quint64 m_mask;
    XVUniversalMonitorBlock m_block;
};
