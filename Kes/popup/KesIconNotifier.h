#pragma once

// Where KesIconifyIconUpdatedNotification is delivered: one process-wide object whose signal fires on the
// main thread, with the icon, when an icon finishes loading or fails.

#include <QObject>

#include <memory>

class KesIcon;

class KesIconNotifier : public QObject {
    Q_OBJECT

public:
    /// The process-wide notifier, living on the main thread.
    static KesIconNotifier &instance();

    /// Emits iconUpdated on the main queue, asynchronously, from any thread.
    void post(const std::shared_ptr<KesIcon> &icon);

signals:
    void iconUpdated(std::shared_ptr<KesIcon> icon);

private:
    KesIconNotifier() = default;
};
