#pragma once

// The clipboard agent: the CLIPBOARD selection served from a connection and a thread of its own, so that
// it never needs the main thread and keeps answering other programs while the program's clipboard work
// waits. Reading converts the selection (TARGETS, then each target, INCR for large data); writing owns
// CLIPBOARD and answers SelectionRequest (TARGETS, MULTIPLE, TIMESTAMP, every stored target, INCR). The
// change count follows XFixes selection-owner notifications; the agent's own takes count at once. Reads of
// another owner's data take from the read budget (Pasteboard::setReadBudget).
//
// Every call is carried out on the agent thread (the caller waits for it), so calls from any thread are
// serialised with the events the agent handles. Contents the program wrote live as long as the agent.

#include "Platform/pasteboard/Pasteboard.h"

#include <memory>

namespace platform {

class X11Pasteboard final : public Pasteboard {
public:
    /// The process's agent on $DISPLAY, made on first use and kept until exit.
    static std::shared_ptr<Pasteboard> sharedAgent();

    /// Connects to the display (null: $DISPLAY) and starts the agent thread; status() tells whether the
    /// connection succeeded.
    explicit X11Pasteboard(const char *displayName = nullptr);
    ~X11Pasteboard() override;

    int status() override;
    qint64 changeCount() override;
    QStringList types() override;
    int itemCount() override;
    QStringList typesOfItem(int index) override;
    std::optional<QByteArray> dataForType(int index, const QString &type) override;
    bool isNativeType(int index, const QString &type) override;
    /// Once the owner answered TARGETS for the current contents (or the agent owns them).
    bool typesAreFinal() override;
    qint64 clearContents() override;
    bool writeItems(const QList<PasteboardItem> &items) override;
    bool publishesEveryWrite() override { return true; }
    /// The D-Bus signal com.harrowind.kestrix.notification.WillPerformTransientPasteboardOperation on the
    /// session bus (path /com/harrowind/kestrix).
    void postTransientOperationNotification() override;
    /// The freedesktop clipboard-manager protocol: while the agent owns CLIPBOARD it converts the
    /// CLIPBOARD_MANAGER selection to SAVE_TARGETS (the property naming the targets to keep) and serves
    /// the manager's requests until the manager's answer or the time-out.
    bool handOffToClipboardManager(std::chrono::milliseconds timeout) override;
    /// Starts the keeper ("--keep-clipboard", in a session of its own), writes it every target the agent
    /// serves with its bytes on its standard input (uint32 name length, name, uint64 data length, data;
    /// little-endian) and waits for its line "ready", by which time it owns CLIPBOARD.
    bool handOffToKeeper(const QString &keeperProgram, std::chrono::milliseconds timeout) override;

    /// The X11 targets that stand for a type, preferred first.
    static QStringList targetsForType(const QString &type);
    /// The type a target reads as: the table's identifier, else the target itself; null for the
    /// selection protocol's own targets (TARGETS, MULTIPLE, ...).
    static QString typeForTarget(const QString &target);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace platform
