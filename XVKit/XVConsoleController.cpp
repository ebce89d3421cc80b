#include "XVKit/XVConsoleController.h"

#include "XVKit/HVAppInfo.h"
#include "XVKit/XVConsoleEntryDelegate.h"
#include "XVKit/XVConsoleModel.h"
#include "XVKit/XVConsoleScrollView.h"
#include "XVKit/XVDefaults.h"
#include "XVKit/XVDispatch.h"
#include "XVKit/XVLog.h"

#include "Platform/foundation/StringFormat.h"
#include "Platform/pasteboard/Pasteboard.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

XVConsoleController::XVConsoleController(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_self(std::make_shared<XVConsoleController *>(this))
{
    setObjectName(FrameAutosaveName);
    setWindowTitle(uiStringDebugConsole());
    resize(720, 420);

    m_model = new XVConsoleModel(this);
    m_table = new XVConsoleScrollView(this);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new XVConsoleEntryDelegate(m_table));
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_pauseButton = new QPushButton(uiStringPause(), this);
    m_pauseButton->setCheckable(true);
    connect(m_pauseButton, &QPushButton::toggled, this, [this](bool checked) { setPaused(checked); });
    m_clearButton = new QPushButton(uiStringClear(), this);
    connect(m_clearButton, &QPushButton::clicked, this, [this] { clearLog(); });
    m_logPrivate = new QCheckBox(uiStringLogPrivate(), this);
    m_logPrivate->setChecked(XVDefaults::defaults().boolForKey(LogPrivateStringsKey));
    connect(m_logPrivate, &QCheckBox::toggled, this,
            [](bool checked) { XVDefaults::defaults().setObject(checked, LogPrivateStringsKey); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pauseButton);
    buttons->addWidget(m_clearButton);
    buttons->addStretch();
    buttons->addWidget(m_logPrivate);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    auto *copyShortcut = new QShortcut(QKeySequence::Copy, this);
    connect(copyShortcut, &QShortcut::activated, this, [this] { copy(); });

    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(RefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { updateConsole(); });

    const std::weak_ptr<XVConsoleController *> weakSelf = m_self;
    m_waitingObservation =
        platform::NotificationObservation(XVLoggerUpdatesWaiting, nullptr, [weakSelf](const auto &) {
            if (const std::shared_ptr<XVConsoleController *> self = weakSelf.lock())
                (*self)->updatesWaiting();
        });
    m_changedObservation = platform::NotificationObservation(
        XVLoggerEntriesChanged, nullptr, [weakSelf](const auto &notification) {
            if (const std::shared_ptr<XVConsoleController *> self = weakSelf.lock())
                (*self)->entriesChanged(notification);
        });
    applyPaused();
}

XVConsoleController::~XVConsoleController()
{
    m_waitingObservation.reset();
    m_changedObservation.reset();
    m_self.reset();
    setLogger(nullptr);
}

QString XVConsoleController::uiStringDebugConsole() const
{
    return platform::format(QStringLiteral("Debug Console / %@ %@ / %@"), HVAppInfo::displayName(),
                            HVAppInfo::longVersionString(), HVAppInfo::buildDescription());
}

void XVConsoleController::setLogger(const std::shared_ptr<XVLogger> &logger)
{
    m_logger = logger;
    if (logger)
        logger->setEnabled(!m_paused);
    if (m_model)
        m_model->setLogger(logger);
    if (logger)
        logOwnEvent(m_paused ? QStringLiteral("Log paused") : QStringLiteral("Log started"));
}

void XVConsoleController::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_pauseButton->isChecked() != paused)
        m_pauseButton->setChecked(paused);
    if (const std::shared_ptr<XVLogger> logger = m_logger.lock())
        logger->setEnabled(!paused);
    applyPaused();
}

void XVConsoleController::applyPaused()
{
    m_table->setScrollingAllowed(m_paused);
    const Qt::ScrollBarPolicy policy = m_paused ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_table->setVerticalScrollBarPolicy(policy);
    m_table->setHorizontalScrollBarPolicy(policy);
    m_table->setSelectionMode(m_paused ? QAbstractItemView::ExtendedSelection
                                       : QAbstractItemView::NoSelection);
    if (!m_paused)
        m_table->clearSelection();
    logOwnEvent(m_paused ? QStringLiteral("Log paused") : QStringLiteral("Log started"));
}

void XVConsoleController::showWindow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }
    XVDispatchMainAsync([weakSelf = std::weak_ptr<XVConsoleController *>(m_self)] {
        if (const std::shared_ptr<XVConsoleController *> self = weakSelf.lock()) {
            (*self)->show();
            (*self)->raise();
            // Entries that waited while the window was hidden come in now.
            (*self)->updateConsole();
        }
    });
}

void XVConsoleController::clearLog()
{
    if (const std::shared_ptr<XVLogger> logger = m_logger.lock())
        logger->clear();
    logOwnEvent(QStringLiteral("Log cleared"));
}

void XVConsoleController::logOwnEvent(const QString &text)
{
    if (const std::shared_ptr<XVLogger> logger = m_logger.lock())
        logger->logMessage(text, true);
}

void XVConsoleController::copy()
{
    QList<int> rows;
    if (QItemSelectionModel *selection = m_table->selectionModel()) {
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows)
        text += formatEntry(m_model->entryAtRow(row)).string() + QLatin1Char('\n');
    if (text.isEmpty())
        return;
    const std::shared_ptr<platform::Pasteboard> pasteboard = platform::Pasteboard::shared();
    platform::PasteboardItem item;
    item.setString(platform::kPasteboardPlainTextType, text);
    pasteboard->clearContents();
    if (!pasteboard->writeItems({item}))
        XVLogError(QStringLiteral("The console could not copy to the clipboard"));
}

void XVConsoleController::updatesWaiting()
{
    if (!isVisible() || m_refreshTimer.isActive())
        return;
    m_refreshTimer.start();
}

void XVConsoleController::updateConsole()
{
    const std::shared_ptr<XVLogger> logger = m_logger.lock();
    if (!logger)
        return;
    // The logger's change notifications arrive during process(), row by row; the view repaints once.
    m_table->setUpdatesEnabled(false);
    logger->process();
    m_table->setUpdatesEnabled(true);
    scrollToBottom();
}

void XVConsoleController::scrollToBottom()
{
    m_table->scrollToBottom();
}

void XVConsoleController::entriesChanged(const platform::Notification &notification)
{
    const std::shared_ptr<XVLogger> logger = m_logger.lock();
    if (!logger || notification.object != logger.get())
        return;
    if (notification.userInfo.contains(XVLoggerEntriesRemoved)) {
        const QVariantList rows = notification.userInfo.value(XVLoggerEntriesRemoved).toList();
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            m_model->rowRemoved(int(it->toLongLong()));
    } else if (notification.userInfo.contains(XVLoggerEntriesAppended)) {
        for (const QVariant &row : notification.userInfo.value(XVLoggerEntriesAppended).toList()) {
            (void)row;
            m_model->rowAppended();
        }
    } else {
        m_model->reload();
    }
}

XVAttributedString XVConsoleController::formatEntry(const QVariantMap &entry)
{
    XVAttributedString text;
    const QDateTime time = entry.value(XVLoggerTimestampKey).toDateTime();
    if (time.isValid()) {
        QTextCharFormat grey;
        grey.setForeground(QColor(Qt::gray));
        // "HH:mm:ss.S": tenths of a second.
        const QString stamp = time.toLocalTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char('.') +
                              QString::number(time.time().msec() / 100);
        text.append(stamp + QLatin1Char(' '), grey);
    }
    const QString message = entry.value(XVLoggerMessageKey).toString();
    if (!message.isEmpty()) {
        QTextCharFormat format;
        if (entry.value(XVLoggerTypeKey).toString() == XVLoggerTypeSpecial)
            format.setForeground(QColor(Qt::blue));
        text.append(message, format);
    }
    return text;
}
