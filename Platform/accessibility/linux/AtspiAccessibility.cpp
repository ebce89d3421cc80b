#include "Platform/accessibility/linux/AtspiAccessibility.h"

#include "Platform/accessibility/MenuKeyBinding.h"
#include "Platform/accessibility/linux/AtspiRoles.h"
#include "Platform/accessibility/linux/X11WindowLookup.h"
#include "Platform/dispatch/DispatchQueue.h"

#include <atspi/atspi.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QSet>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// libatspi is not thread-safe: one thread of its own, with a GLib main context of its own that the
// library's D-Bus connection is attached to, makes every call. The backend's methods hand their work to
// that thread and wait for it; libatspi's own D-Bus time-out bounds each call.

namespace platform {

namespace {

constexpr int kMaxHitDepth = 32;
constexpr int kFocusSearchBudget = 800;
constexpr int kMenuBarSearchDepth = 4;

template <typename T> struct GRef {
    T *p = nullptr;
    GRef() = default;
    explicit GRef(T *ptr) : p(ptr) {}
    GRef(const GRef &) = delete;
    GRef &operator=(const GRef &) = delete;
    GRef(GRef &&o) noexcept : p(o.p) { o.p = nullptr; }
    GRef &operator=(GRef &&o) noexcept
    {
        if (this != &o) {
            if (p)
                g_object_unref(p);
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    T *release()
    {
        T *r = p;
        p = nullptr;
        return r;
    }
};

bool succeeded(GError *&error)
{
    if (!error)
        return true;
    g_clear_error(&error);
    return false;
}

QString takeString(gchar *text)
{
    QString s = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return s;
}

// ---------------------------------------------------------------------------------------------------
// The thread and its state. Leaked on purpose: elements may be released from any thread until exit.

class AtspiThread {
public:
    static AtspiThread &instance()
    {
        static auto *thread = new AtspiThread();
        return *thread;
    }

    bool available() const { return m_available; }

    /// Runs the work on the AT-SPI thread and waits for it (inline when already there).
    void run(const std::function<void()> &work)
    {
        if (std::this_thread::get_id() == m_threadId) {
            work();
            return;
        }
        struct Task {
            const std::function<void()> *work;
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
        } task{&work, {}, {}, false};
        g_main_context_invoke(
            m_context,
            [](gpointer data) -> gboolean {
                auto *t = static_cast<Task *>(data);
                (*t->work)();
                std::lock_guard lock(t->mutex);
                t->finished = true;
                t->done.notify_all();
                return G_SOURCE_REMOVE;
            },
            &task);
        std::unique_lock lock(task.mutex);
        task.done.wait(lock, [&] { return task.finished; });
    }

    /// Queues the work on the AT-SPI thread without waiting.
    void post(std::function<void()> work)
    {
        auto *heap = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            m_context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()> *>(data))();
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    }

    bool onThread() const { return std::this_thread::get_id() == m_threadId; }

    // Thread-only state.
    X11WindowLookup *x11 = nullptr;
    QHash<QString, qint32> pidByBus;
    QHash<qint32, AtspiAccessible *> focusedByPid; // one reference each

    qint32 pidOf(AtspiAccessible *obj)
    {
        if (!obj)
            return 0;
        const AtspiObject *base = reinterpret_cast<const AtspiObject *>(obj);
        const QString bus = base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
        if (!bus.isEmpty()) {
            if (auto it = pidByBus.find(bus); it != pidByBus.end())
                return *it;
        }
        GError *error = nullptr;
        const guint pid = atspi_accessible_get_process_id(obj, &error);
        if (!succeeded(error))
            return 0;
        if (!bus.isEmpty())
            pidByBus.insert(bus, static_cast<qint32>(pid));
        return static_cast<qint32>(pid);
    }

    /// Listens for an AT-SPI event type for the observers (once per type).
    void listenFor(const QString &eventType);
    /// Observers, keyed by a token; the dispatch of events reads them on this thread.
    struct Registration {
        qint32 pid;
        AtspiAccessible *element; // null: every element of the process
        QString notice;
        QString eventType;
        std::weak_ptr<AXObserver> observer;
        AXObserverCallback callback;
    };
    QList<Registration> registrations;

private:
    AtspiThread()
    {
        m_context = g_main_context_new();
        std::mutex mutex;
        std::condition_variable ready;
        bool started = false;
        std::thread([this, &mutex, &ready, &started] {
            m_threadId = std::this_thread::get_id();
            g_main_context_push_thread_default(m_context);
            m_available = start();
            {
                std::lock_guard lock(mutex);
                started = true;
            }
            ready.notify_all();
            GMainLoop *loop = g_main_loop_new(m_context, FALSE);
            g_main_loop_run(loop);
        }).detach();
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return started; });
    }

    bool start()
    {
        // Without a session bus libatspi cannot find the accessibility bus; do not let it try.
        const char *session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!session || !*session)
            return false;
        if (atspi_init() > 1)
            return false;
        atspi_set_main_context(m_context);
        if (!atspi_get_a11y_bus())
            return false;
        x11 = new X11WindowLookup();
        AtspiEventListener *focus = atspi_event_listener_new(&AtspiThread::onFocusEvent, this, nullptr);
        atspi_event_listener_register(focus, "object:state-changed:focused", nullptr);
        return true;
    }

    static void onFocusEvent(AtspiEvent *event, void *data)
    {
        auto *self = static_cast<AtspiThread *>(data);
        if (event->source) {
            const qint32 pid = self->pidOf(event->source);
            if (pid > 0) {
                AtspiAccessible *old = self->focusedByPid.value(pid);
                if (event->detail1) {
                    self->focusedByPid.insert(pid, static_cast<AtspiAccessible *>(g_object_ref(event->source)));
                    if (old)
                        g_object_unref(old);
                } else if (old == event->source) {
                    self->focusedByPid.remove(pid);
                    g_object_unref(old);
                }
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    static void onObservedEvent(AtspiEvent *event, void *data);

    GMainContext *m_context = nullptr;
    std::thread::id m_threadId;
    bool m_available = false;
    QSet<QString> m_listening;
    friend struct EventDispatch;
};

// ---------------------------------------------------------------------------------------------------
// Elements

class AtspiElement : public AXElement {
public:
    enum class Kind { SystemWide, Object, Menu };

    AtspiElement(Kind kind, AtspiAccessible *obj) : kind(kind), obj(obj) {}
    ~AtspiElement() override
    {
        if (obj) {
            AtspiAccessible *held = obj;
            AtspiThread &thread = AtspiThread::instance();
            if (thread.onThread())
                g_object_unref(held);
            else
                thread.post([held] { g_object_unref(held); });
        }
    }

    const Kind kind;
    AtspiAccessible *const obj; // one reference, released on the AT-SPI thread
};

/// Wraps a reference the caller owns (it is taken over).
AXElementRef wrapOwned(AtspiAccessible *obj, AtspiElement::Kind kind = AtspiElement::Kind::Object)
{
    if (!obj)
        return nullptr;
    return std::make_shared<AtspiElement>(kind, obj);
}

AXElementRef wrapBorrowed(AtspiAccessible *obj, AtspiElement::Kind kind = AtspiElement::Kind::Object)
{
    if (!obj)
        return nullptr;
    return std::make_shared<AtspiElement>(kind, static_cast<AtspiAccessible *>(g_object_ref(obj)));
}

const AtspiElement *atspiElement(const AXElementRef &element)
{
    return dynamic_cast<const AtspiElement *>(element.get());
}

// ---------------------------------------------------------------------------------------------------
// Reading objects (AT-SPI thread only)

AtspiRole roleOf(AtspiAccessible *obj)
{
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(obj, &error);
    return succeeded(error) ? role : ATSPI_ROLE_INVALID;
}

GRef<AtspiAccessible> parentOf(AtspiAccessible *obj)
{
    GError *error = nullptr;
    AtspiAccessible *parent = atspi_accessible_get_parent(obj, &error);
    if (!succeeded(error))
        return GRef<AtspiAccessible>();
    return GRef<AtspiAccessible>(parent);
}

bool hasState(AtspiAccessible *obj, AtspiStateType state)
{
    GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
    return set && atspi_state_set_contains(set.get(), state);
}

QSet<QString> interfacesOf(AtspiAccessible *obj)
{
    QSet<QString> out;
    GArray *names = atspi_accessible_get_interfaces(obj);
    if (!names)
        return out;
    for (guint i = 0; i < names->len; ++i) {
        gchar *name = g_array_index(names, gchar *, i);
        out.insert(QString::fromUtf8(name));
        g_free(name);
    }
    g_array_free(names, TRUE);
    return out;
}

std::vector<GRef<AtspiAccessible>> childrenOf(AtspiAccessible *obj)
{
    std::vector<GRef<AtspiAccessible>> out;
    GError *error = nullptr;
    const gint count = atspi_accessible_get_child_count(obj, &error);
    if (!succeeded(error))
        return out;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(obj, i, &error);
        if (!succeeded(error) || !child)
            continue;
        out.emplace_back(child);
    }
    return out;
}

AXRoleName roleNameOf(AtspiAccessible *obj, AtspiRole *atspiRole = nullptr)
{
    const AtspiRole role = roleOf(obj);
    if (atspiRole)
        *atspiRole = role;
    AtspiRole parentRole = ATSPI_ROLE_INVALID;
    if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM) {
        if (auto parent = parentOf(obj))
            parentRole = roleOf(parent.get());
    }
    bool multi = false;
    bool single = false;
    if (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT) {
        GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
        multi = set && atspi_state_set_contains(set.get(), ATSPI_STATE_MULTI_LINE);
        single = set && atspi_state_set_contains(set.get(), ATSPI_STATE_SINGLE_LINE);
    }
    return axRoleForAtspi(role, multi, single, parentRole);
}

bool isItemWithSubmenu(AtspiAccessible *obj)
{
    if (roleOf(obj) != ATSPI_ROLE_MENU)
        return false;
    auto parent = parentOf(obj);
    return parent && atspiMenuIsItemWithSubmenu(ATSPI_ROLE_MENU, roleOf(parent.get()));
}

// The full text of a text object (for offsets in UTF-16 units).
QString textOf(AtspiText *text, gint start = 0, gint end = -1)
{
    GError *error = nullptr;
    gchar *s = atspi_text_get_text(text, start, end, &error);
    if (!succeeded(error))
        return {};
    return takeString(s);
}

// Character offsets (code points, as AT-SPI counts) to UTF-16 offsets within a prefix of the text.
qint64 utf16Offset(const QString &prefix, gint codePoints)
{
    qint64 units = 0;
    gint seen = 0;
    while (units < prefix.size() && seen < codePoints) {
        units += prefix.at(units).isHighSurrogate() && units + 1 < prefix.size() ? 2 : 1;
        ++seen;
    }
    return units;
}

gint codePointOffset(const QString &text, qint64 utf16)
{
    gint points = 0;
    for (qint64 i = 0; i < utf16 && i < text.size(); ++i, ++points)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ++i;
    return points;
}

GRef<AtspiAccessible> applicationForPid(qint32 pid)
{
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop || pid <= 0)
        return GRef<AtspiAccessible>();
    AtspiThread &thread = AtspiThread::instance();
    for (auto &app : childrenOf(desktop.get())) {
        if (thread.pidOf(app.get()) == pid)
            return std::move(app);
    }
    return GRef<AtspiAccessible>();
}

/// The active top-level window of an application, else its first one.
GRef<AtspiAccessible> activeFrameOf(AtspiAccessible *app)
{
    auto frames = childrenOf(app);
    for (auto &frame : frames)
        if (hasState(frame.get(), ATSPI_STATE_ACTIVE))
            return std::move(frame);
    if (!frames.empty())
        return std::move(frames.front());
    return GRef<AtspiAccessible>();
}

bool searchFocused(AtspiAccessible *obj, int depth, int *budget, GRef<AtspiAccessible> *found)
{
    if (--*budget < 0 || depth > kMaxHitDepth)
        return false;
    GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
    if (set && atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED)) {
        *found = GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(obj)));
        return true;
    }
    if (set && depth > 0 && !atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING))
        return false;
    for (auto &child : childrenOf(obj))
        if (searchFocused(child.get(), depth + 1, budget, found))
            return true;
    return false;
}

/// The focused element of an application: what the focus events said last, while it still has the focus;
/// else a search of its active window (the focus may have moved before we listened).
GRef<AtspiAccessible> focusedIn(AtspiAccessible *app, qint32 pid)
{
    AtspiThread &thread = AtspiThread::instance();
    if (AtspiAccessible *tracked = thread.focusedByPid.value(pid)) {
        if (hasState(tracked, ATSPI_STATE_FOCUSED))
            return GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(tracked)));
    }
    auto frame = activeFrameOf(app);
    if (!frame)
        return GRef<AtspiAccessible>();
    int budget = kFocusSearchBudget;
    GRef<AtspiAccessible> found;
    if (searchFocused(frame.get(), 0, &budget, &found)) {
        if (AtspiAccessible *old = thread.focusedByPid.value(pid))
            g_object_unref(old);
        thread.focusedByPid.insert(pid, static_cast<AtspiAccessible *>(g_object_ref(found.get())));
    }
    return found;
}

GRef<AtspiAccessible> findRole(AtspiAccessible *obj, AtspiRole role, int depth)
{
    if (roleOf(obj) == role)
        return GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(obj)));
    if (depth <= 0)
        return GRef<AtspiAccessible>();
    for (auto &child : childrenOf(obj))
        if (auto found = findRole(child.get(), role, depth - 1))
            return found;
    return GRef<AtspiAccessible>();
}

/// The menu bar under the application's active window (else under any of its windows).
GRef<AtspiAccessible> menuBarOf(AtspiAccessible *app)
{
    if (auto frame = activeFrameOf(app))
        if (auto bar = findRole(frame.get(), ATSPI_ROLE_MENU_BAR, kMenuBarSearchDepth))
            return bar;
    for (auto &frame : childrenOf(app))
        if (auto bar = findRole(frame.get(), ATSPI_ROLE_MENU_BAR, kMenuBarSearchDepth))
            return bar;
    return GRef<AtspiAccessible>();
}

GRef<AtspiAccessible> windowOf(AtspiAccessible *obj)
{
    GRef<AtspiAccessible> current(static_cast<AtspiAccessible *>(g_object_ref(obj)));
    for (int i = 0; i < 64 && current; ++i) {
        const AtspiRole role = roleOf(current.get());
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG
            || role == ATSPI_ROLE_FILE_CHOOSER || role == ATSPI_ROLE_ALERT)
            return current;
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME)
            break;
        current = parentOf(current.get());
    }
    return GRef<AtspiAccessible>();
}

std::optional<MenuKeyBinding> keyBindingOf(AtspiAccessible *obj)
{
    GRef<AtspiAction> action(atspi_accessible_get_action_iface(obj));
    if (!action)
        return std::nullopt;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action.get(), &error);
    if (!succeeded(error))
        return std::nullopt;
    for (gint i = 0; i < count; ++i) {
        const QString text = takeString(atspi_action_get_key_binding(action.get(), i, &error));
        if (!succeeded(error))
            continue;
        if (auto binding = parseMenuKeyBinding(text))
            return binding;
    }
    return std::nullopt;
}

/// AT-SPI action index for each element-model action name.
QList<QPair<QString, gint>> actionsOf(AtspiAccessible *obj)
{
    QList<QPair<QString, gint>> out;
    GRef<AtspiAction> action(atspi_accessible_get_action_iface(obj));
    if (!action)
        return out;
    GError *error = nullptr;
    const gint count = atspi_action_get_n_actions(action.get(), &error);
    if (!succeeded(error))
        return out;
    QSet<QString> seen;
    for (gint i = 0; i < count; ++i) {
        const QString name = axActionForAtspi(takeString(atspi_action_get_action_name(action.get(), i, &error)));
        if (!succeeded(error) || name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        out.append({name, i});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// The attribute names an element offers, from its role and the interfaces it implements.

QStringList namesOf(const AtspiElement &element)
{
    if (element.kind == AtspiElement::Kind::SystemWide)
        return {QStringLiteral("AXRole"), QStringLiteral("AXFocusedUIElement"), QStringLiteral("AXFocusedApplication")};
    AtspiAccessible *obj = element.obj;
    if (element.kind == AtspiElement::Kind::Menu)
        return {QStringLiteral("AXRole"), QStringLiteral("AXTitle"), QStringLiteral("AXParent"),
                QStringLiteral("AXChildren"), QStringLiteral("AXEnabled"), QStringLiteral("AXPosition"),
                QStringLiteral("AXSize"), QStringLiteral("AXFrame")};

    AtspiRole role = ATSPI_ROLE_INVALID;
    const AXRoleName roleName = roleNameOf(obj, &role);
    QStringList names = {QStringLiteral("AXRole"), QStringLiteral("AXRoleDescription"), QStringLiteral("AXTitle"),
                         QStringLiteral("AXDescription"), QStringLiteral("AXChildren"), QStringLiteral("AXIdentifier")};
    if (role == ATSPI_ROLE_APPLICATION) {
        // An application element has no parent: the parent chain ends here.
        names << QStringLiteral("AXFocusedUIElement") << QStringLiteral("AXMenuBar") << QStringLiteral("AXWindows")
              << QStringLiteral("AXFocusedWindow") << QStringLiteral("AXMainWindow");
        return names;
    }
    names << QStringLiteral("AXParent") << QStringLiteral("AXEnabled") << QStringLiteral("AXFocused")
          << QStringLiteral("AXWindow") << QStringLiteral("AXTopLevelUIElement");
    if (!roleName.subrole.isNull())
        names << QStringLiteral("AXSubrole");
    if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG)
        names << QStringLiteral("AXMain") << QStringLiteral("AXFocused");
    const QSet<QString> interfaces = interfacesOf(obj);
    if (interfaces.contains(QStringLiteral("Component")))
        names << QStringLiteral("AXPosition") << QStringLiteral("AXSize") << QStringLiteral("AXFrame");
    if (interfaces.contains(QStringLiteral("Text")))
        names << QStringLiteral("AXValue") << QStringLiteral("AXSelectedText") << QStringLiteral("AXSelectedTextRange")
              << QStringLiteral("AXNumberOfCharacters") << QStringLiteral("AXInsertionPointLineNumber")
              << QStringLiteral("AXVisibleCharacterRange");
    else if (interfaces.contains(QStringLiteral("Value")))
        names << QStringLiteral("AXValue") << QStringLiteral("AXMinValue") << QStringLiteral("AXMaxValue");
    if (interfaces.contains(QStringLiteral("Selection")))
        names << QStringLiteral("AXSelectedChildren");
    if (role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM
        || role == ATSPI_ROLE_PAGE_TAB || role == ATSPI_ROLE_LIST_ITEM || role == ATSPI_ROLE_TABLE_CELL)
        names << QStringLiteral("AXSelected");
    if ((role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM)
        && interfaces.contains(QStringLiteral("Action")))
        names << QStringLiteral("AXMenuItemCmdChar") << QStringLiteral("AXMenuItemCmdVirtualKey")
              << QStringLiteral("AXMenuItemCmdModifiers");
    names.removeDuplicates();
    return names;
}

QStringList parameterizedNamesOf(const AtspiElement &element)
{
    if (element.kind != AtspiElement::Kind::Object)
        return {};
    GRef<AtspiText> text(atspi_accessible_get_text_iface(element.obj));
    if (!text)
        return {};
    return {QStringLiteral("AXBoundsForRange"), QStringLiteral("AXStringForRange")};
}

// ---------------------------------------------------------------------------------------------------
// Attribute values

std::int32_t readSystemWide(const QString &attribute, QVariant *value)
{
    if (attribute == QLatin1String("AXRole")) {
        *value = QStringLiteral("AXSystemWide");
        return AXErr::Success;
    }
    if (attribute != QLatin1String("AXFocusedUIElement") && attribute != QLatin1String("AXFocusedApplication"))
        return AXErr::AttributeUnsupported;
    AtspiThread &thread = AtspiThread::instance();
    const qint32 pid = thread.x11 ? thread.x11->activeWindowPid() : 0;
    if (pid <= 0)
        return AXErr::NoValue;
    auto app = applicationForPid(pid);
    if (!app)
        return AXErr::CannotComplete;
    if (attribute == QLatin1String("AXFocusedApplication")) {
        *value = axVariantFromElement(wrapOwned(app.release()));
        return AXErr::Success;
    }
    auto focused = focusedIn(app.get(), pid);
    if (!focused)
        return AXErr::NoValue;
    *value = axVariantFromElement(wrapOwned(focused.release()));
    return AXErr::Success;
}

std::int32_t readGeometry(AtspiAccessible *obj, const QString &attribute, QVariant *value)
{
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(obj));
    if (!component)
        return AXErr::AttributeUnsupported;
    GError *error = nullptr;
    AtspiRect *rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
    if (!succeeded(error) || !rect)
        return AXErr::CannotComplete;
    const QRectF r(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    if (attribute == QLatin1String("AXPosition"))
        *value = r.topLeft();
    else if (attribute == QLatin1String("AXSize"))
        *value = r.size();
    else
        *value = r;
    return AXErr::Success;
}

std::int32_t readText(AtspiAccessible *obj, const QString &attribute, QVariant *value)
{
    GRef<AtspiText> text(atspi_accessible_get_text_iface(obj));
    if (!text)
        return AXErr::AttributeUnsupported;
    GError *error = nullptr;
    if (attribute == QLatin1String("AXValue")) {
        *value = textOf(text.get());
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXNumberOfCharacters")) {
        *value = static_cast<qint64>(textOf(text.get()).size());
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXSelectedText") || attribute == QLatin1String("AXSelectedTextRange")) {
        const gint count = atspi_text_get_n_selections(text.get(), &error);
        if (!succeeded(error))
            return AXErr::CannotComplete;
        gint start = 0;
        gint end = 0;
        if (count > 0) {
            AtspiRange *range = atspi_text_get_selection(text.get(), 0, &error);
            if (!succeeded(error) || !range)
                return AXErr::CannotComplete;
            start = std::min(range->start_offset, range->end_offset);
            end = std::max(range->start_offset, range->end_offset);
            g_free(range);
        } else {
            start = end = atspi_text_get_caret_offset(text.get(), &error);
            if (!succeeded(error) || start < 0)
                start = end = 0;
        }
        if (attribute == QLatin1String("AXSelectedText")) {
            *value = start == end ? QString(QLatin1String("")) : textOf(text.get(), start, end);
            return AXErr::Success;
        }
        const QString prefix = textOf(text.get(), 0, end);
        const qint64 from = utf16Offset(prefix, start);
        const qint64 to = utf16Offset(prefix, end);
        *value = QVariant::fromValue(AXTextRange{from, to - from});
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXInsertionPointLineNumber")) {
        const gint caret = atspi_text_get_caret_offset(text.get(), &error);
        if (!succeeded(error) || caret < 0)
            return AXErr::NoValue;
        *value = static_cast<qint64>(textOf(text.get(), 0, caret).count(QLatin1Char('\n')));
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXVisibleCharacterRange")) {
        *value = QVariant::fromValue(AXTextRange{0, textOf(text.get()).size()});
        return AXErr::Success;
    }
    return AXErr::AttributeUnsupported;
}

std::int32_t readObject(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    AtspiAccessible *obj = element.obj;
    GError *error = nullptr;
    const bool menuPart = element.kind == AtspiElement::Kind::Menu;

    if (attribute == QLatin1String("AXRole")) {
        *value = menuPart ? QStringLiteral("AXMenu") : roleNameOf(obj).role;
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXSubrole")) {
        const QString sub = menuPart ? QString() : roleNameOf(obj).subrole;
        if (sub.isNull())
            return AXErr::NoValue;
        *value = sub;
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXRoleDescription")) {
        *value = takeString(atspi_accessible_get_localized_role_name(obj, &error));
        return succeeded(error) ? AXErr::Success : AXErr::CannotComplete;
    }
    if (attribute == QLatin1String("AXTitle")) {
        *value = takeString(atspi_accessible_get_name(obj, &error));
        return succeeded(error) ? AXErr::Success : AXErr::CannotComplete;
    }
    if (attribute == QLatin1String("AXDescription")) {
        *value = takeString(atspi_accessible_get_description(obj, &error));
        return succeeded(error) ? AXErr::Success : AXErr::CannotComplete;
    }
    if (attribute == QLatin1String("AXIdentifier")) {
        const QString id = takeString(atspi_accessible_get_accessible_id(obj, &error));
        if (!succeeded(error) || id.isEmpty())
            return AXErr::NoValue;
        *value = id;
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXChildren")) {
        QVariantList list;
        // An item with a submenu has the menu as its one child; the menu has the item's children.
        if (!menuPart && isItemWithSubmenu(obj)) {
            list.append(axVariantFromElement(wrapBorrowed(obj, AtspiElement::Kind::Menu)));
        } else {
            for (auto &child : childrenOf(obj))
                list.append(axVariantFromElement(wrapOwned(child.release())));
        }
        *value = list;
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXParent")) {
        if (menuPart) {
            *value = axVariantFromElement(wrapBorrowed(obj));
            return AXErr::Success;
        }
        auto parent = parentOf(obj);
        if (!parent || roleOf(parent.get()) == ATSPI_ROLE_DESKTOP_FRAME)
            return AXErr::NoValue;
        const bool intoMenu = isItemWithSubmenu(parent.get());
        *value = axVariantFromElement(
            wrapOwned(parent.release(), intoMenu ? AtspiElement::Kind::Menu : AtspiElement::Kind::Object));
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXEnabled")) {
        GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
        *value = set && (atspi_state_set_contains(set.get(), ATSPI_STATE_ENABLED)
                         || atspi_state_set_contains(set.get(), ATSPI_STATE_SENSITIVE));
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXFocused")) {
        *value = hasState(obj, ATSPI_STATE_FOCUSED) || hasState(obj, ATSPI_STATE_ACTIVE);
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXMain")) {
        *value = hasState(obj, ATSPI_STATE_ACTIVE);
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXSelected")) {
        *value = hasState(obj, ATSPI_STATE_SELECTED);
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXPosition") || attribute == QLatin1String("AXSize")
        || attribute == QLatin1String("AXFrame"))
        return readGeometry(obj, attribute, value);
    if (attribute == QLatin1String("AXWindow") || attribute == QLatin1String("AXTopLevelUIElement")) {
        auto window = windowOf(obj);
        if (!window)
            return AXErr::NoValue;
        *value = axVariantFromElement(wrapOwned(window.release()));
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXMenuItemCmdChar") || attribute == QLatin1String("AXMenuItemCmdVirtualKey")
        || attribute == QLatin1String("AXMenuItemCmdModifiers")) {
        auto binding = keyBindingOf(obj);
        if (!binding)
            return AXErr::NoValue;
        if (attribute == QLatin1String("AXMenuItemCmdChar")) {
            if (binding->cmdChar.isNull())
                return AXErr::NoValue;
            *value = binding->cmdChar;
        } else if (attribute == QLatin1String("AXMenuItemCmdVirtualKey")) {
            if (!binding->virtualKey)
                return AXErr::NoValue;
            *value = *binding->virtualKey;
        } else {
            *value = binding->menuModifiers;
        }
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXSelectedChildren")) {
        GRef<AtspiSelection> selection(atspi_accessible_get_selection_iface(obj));
        if (!selection)
            return AXErr::AttributeUnsupported;
        const gint count = atspi_selection_get_n_selected_children(selection.get(), &error);
        if (!succeeded(error))
            return AXErr::CannotComplete;
        QVariantList list;
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible *child = atspi_selection_get_selected_child(selection.get(), i, &error);
            if (succeeded(error) && child)
                list.append(axVariantFromElement(wrapOwned(child)));
        }
        *value = list;
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXFocusedUIElement") || attribute == QLatin1String("AXMenuBar")
        || attribute == QLatin1String("AXWindows") || attribute == QLatin1String("AXFocusedWindow")
        || attribute == QLatin1String("AXMainWindow")) {
        if (roleOf(obj) != ATSPI_ROLE_APPLICATION)
            return AXErr::AttributeUnsupported;
        if (attribute == QLatin1String("AXFocusedUIElement")) {
            auto focused = focusedIn(obj, AtspiThread::instance().pidOf(obj));
            if (!focused)
                return AXErr::NoValue;
            *value = axVariantFromElement(wrapOwned(focused.release()));
        } else if (attribute == QLatin1String("AXMenuBar")) {
            auto bar = menuBarOf(obj);
            if (!bar)
                return AXErr::NoValue;
            *value = axVariantFromElement(wrapOwned(bar.release()));
        } else if (attribute == QLatin1String("AXWindows")) {
            QVariantList list;
            for (auto &frame : childrenOf(obj))
                list.append(axVariantFromElement(wrapOwned(frame.release())));
            *value = list;
        } else {
            auto frame = activeFrameOf(obj);
            if (!frame)
                return AXErr::NoValue;
            *value = axVariantFromElement(wrapOwned(frame.release()));
        }
        return AXErr::Success;
    }
    if (attribute == QLatin1String("AXMinValue") || attribute == QLatin1String("AXMaxValue")
        || (attribute == QLatin1String("AXValue") && !GRef<AtspiText>(atspi_accessible_get_text_iface(obj)))) {
        GRef<AtspiValue> v(atspi_accessible_get_value_iface(obj));
        if (!v)
            return AXErr::AttributeUnsupported;
        const double number = attribute == QLatin1String("AXMinValue")   ? atspi_value_get_minimum_value(v.get(), &error)
                              : attribute == QLatin1String("AXMaxValue") ? atspi_value_get_maximum_value(v.get(), &error)
                                                                         : atspi_value_get_current_value(v.get(), &error);
        if (!succeeded(error))
            return AXErr::CannotComplete;
        *value = number;
        return AXErr::Success;
    }
    return readText(obj, attribute, value);
}

std::int32_t readParameterized(AtspiAccessible *obj, const QString &attribute, const QVariant &parameter,
                               QVariant *value)
{
    GRef<AtspiText> text(atspi_accessible_get_text_iface(obj));
    if (!text)
        return AXErr::ParameterizedAttributeUnsupported;
    if (parameter.metaType() != QMetaType::fromType<AXTextRange>())
        return AXErr::IllegalArgument;
    const AXTextRange range = parameter.value<AXTextRange>();
    if (range.location < 0 || range.length < 0)
        return AXErr::IllegalArgument;
    // Code points never outnumber UTF-16 units, so this prefix holds the whole range.
    const gint upper = static_cast<gint>(std::min<qint64>(range.location + range.length, G_MAXINT));
    const QString prefix = textOf(text.get(), 0, upper);
    const gint start = codePointOffset(prefix, range.location);
    const gint end = codePointOffset(prefix, range.location + range.length);
    GError *error = nullptr;
    if (attribute == QLatin1String("AXStringForRange")) {
        *value = textOf(text.get(), start, end);
        return AXErr::Success;
    }
    if (attribute != QLatin1String("AXBoundsForRange"))
        return AXErr::ParameterizedAttributeUnsupported;
    AtspiRect *rect = atspi_text_get_range_extents(text.get(), start, end, ATSPI_COORD_TYPE_SCREEN, &error);
    if (!succeeded(error) || !rect)
        return AXErr::CannotComplete;
    QRectF bounds(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    if (bounds.width() <= 0 && bounds.height() <= 0) {
        // Some toolkits answer range extents with nothing; the first character's box still places it.
        rect = atspi_text_get_character_extents(text.get(), start, ATSPI_COORD_TYPE_SCREEN, &error);
        if (succeeded(error) && rect) {
            bounds = QRectF(rect->x, rect->y, rect->width, rect->height);
            g_free(rect);
        }
    }
    *value = bounds;
    return AXErr::Success;
}

/// The deepest object at the point below obj (screen coordinates).
GRef<AtspiAccessible> deepestAt(GRef<AtspiAccessible> current, int x, int y)
{
    for (int depth = 0; depth < kMaxHitDepth; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component)
            break;
        GError *error = nullptr;
        AtspiAccessible *child =
            atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        if (!succeeded(error) || !child)
            break;
        if (child == current.get()) {
            g_object_unref(child);
            break;
        }
        current = GRef<AtspiAccessible>(child);
    }
    return current;
}

GRef<AtspiAccessible> hitInApplication(AtspiAccessible *app, int x, int y)
{
    // The application is no component: ask each of its windows that contains the point, active first.
    auto frames = childrenOf(app);
    std::stable_sort(frames.begin(), frames.end(), [](const GRef<AtspiAccessible> &a, const GRef<AtspiAccessible> &b) {
        return hasState(a.get(), ATSPI_STATE_ACTIVE) && !hasState(b.get(), ATSPI_STATE_ACTIVE);
    });
    for (auto &frame : frames) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(frame.get()));
        if (!component)
            continue;
        GError *error = nullptr;
        if (!atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error) || !succeeded(error))
            continue;
        return deepestAt(std::move(frame), x, y);
    }
    return GRef<AtspiAccessible>();
}

// ---------------------------------------------------------------------------------------------------
// Observers

struct NoticeEvent {
    const char *notice;
    const char *eventType;
};
const NoticeEvent kNoticeEvents[] = {
    {"AXSelectedTextChanged", "object:text-selection-changed"},
    {"AXFocusedUIElementChanged", "object:state-changed:focused"},
    {"AXValueChanged", "object:text-changed"},
    {"AXTitleChanged", "object:property-change:accessible-name"},
    {"AXWindowCreated", "window:create"},
    {"AXFocusedWindowChanged", "window:activate"},
    {"AXUIElementDestroyed", "object:state-changed:defunct"},
};

QString eventTypeForNotice(const QString &notice)
{
    for (const auto &entry : kNoticeEvents)
        if (notice == QLatin1String(entry.notice))
            return QString::fromLatin1(entry.eventType);
    return {};
}

} // namespace

struct EventDispatch {
    static void onEvent(AtspiEvent *event, void *data)
    {
        auto *thread = static_cast<AtspiThread *>(data);
        const QString type = QString::fromUtf8(event->type);
        // Focus notices count only when the element gains the focus.
        const bool focusLoss = type.startsWith(QLatin1String("object:state-changed:focused")) && !event->detail1;
        if (event->source && !focusLoss) {
            const qint32 pid = thread->pidOf(event->source);
            AXElementRef element;
            for (const auto &r : thread->registrations) {
                if (r.pid != pid || !type.startsWith(r.eventType))
                    continue;
                if (r.element && r.element != event->source)
                    continue;
                auto observer = r.observer.lock();
                if (!observer)
                    continue;
                if (!element)
                    element = wrapBorrowed(event->source);
                DispatchQueue::main()->async([weak = r.observer, callback = r.callback, element, notice = r.notice] {
                    if (auto live = weak.lock())
                        callback(live, element, notice);
                });
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }
};

void AtspiThread::listenFor(const QString &eventType)
{
    if (m_listening.contains(eventType))
        return;
    m_listening.insert(eventType);
    AtspiEventListener *listener = atspi_event_listener_new(&EventDispatch::onEvent, this, nullptr);
    atspi_event_listener_register(listener, eventType.toUtf8().constData(), nullptr);
}

namespace {

class AtspiObserver : public AXObserver, public std::enable_shared_from_this<AtspiObserver> {
public:
    AtspiObserver(qint32 pid, AXObserverCallback callback) : m_pid(pid), m_callback(std::move(callback)) {}
    ~AtspiObserver() override
    {
        // Registrations hold the observer weakly; drop the dead ones on the thread.
        AtspiThread &thread = AtspiThread::instance();
        auto prune = [] {
            auto &list = AtspiThread::instance().registrations;
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (list[i].observer.expired()) {
                    if (list[i].element)
                        g_object_unref(list[i].element);
                    list.removeAt(i);
                }
            }
        };
        if (thread.onThread())
            prune();
        else
            thread.post(prune);
    }

    qint32 pid() const override { return m_pid; }

    std::int32_t addNotification(const AXElementRef &element, const QString &notice) override
    {
        const AtspiElement *e = atspiElement(element);
        if (!e || !e->obj)
            return AXErr::IllegalArgument;
        const QString eventType = eventTypeForNotice(notice);
        if (eventType.isEmpty())
            return AXErr::NotificationUnsupported;
        std::int32_t result = AXErr::Success;
        std::weak_ptr<AXObserver> self = shared_from_this();
        AtspiThread::instance().run([&] {
            AtspiThread &thread = AtspiThread::instance();
            // Registered on the application element, the notice covers every element of the process.
            AtspiAccessible *only = roleOf(e->obj) == ATSPI_ROLE_APPLICATION ? nullptr : e->obj;
            for (const auto &r : thread.registrations) {
                if (!r.observer.owner_before(self) && !self.owner_before(r.observer) && r.element == only
                    && r.notice == notice) {
                    result = AXErr::NotificationAlreadyRegistered;
                    return;
                }
            }
            thread.listenFor(eventType);
            thread.registrations.append({m_pid, only ? static_cast<AtspiAccessible *>(g_object_ref(only)) : nullptr,
                                         notice, eventType, self, m_callback});
        });
        return result;
    }

    std::int32_t removeNotification(const AXElementRef &element, const QString &notice) override
    {
        const AtspiElement *e = atspiElement(element);
        if (!e || !e->obj)
            return AXErr::IllegalArgument;
        std::int32_t result = AXErr::NotificationNotRegistered;
        std::weak_ptr<AXObserver> self = shared_from_this();
        AtspiThread::instance().run([&] {
            auto &list = AtspiThread::instance().registrations;
            AtspiAccessible *only = roleOf(e->obj) == ATSPI_ROLE_APPLICATION ? nullptr : e->obj;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (!list[i].observer.owner_before(self) && !self.owner_before(list[i].observer)
                    && list[i].element == only && list[i].notice == notice) {
                    if (list[i].element)
                        g_object_unref(list[i].element);
                    list.removeAt(i);
                    result = AXErr::Success;
                    return;
                }
            }
        });
        return result;
    }

private:
    qint32 m_pid;
    AXObserverCallback m_callback;
};

// ---------------------------------------------------------------------------------------------------

class AtspiAccessibility final : public Accessibility {
public:
    AtspiAccessibility()
        : m_thread(AtspiThread::instance()),
          m_systemWide(std::make_shared<AtspiElement>(AtspiElement::Kind::SystemWide, nullptr))
    {
    }

    AXElementRef systemWideElement() override { return m_systemWide; }

    AXElementRef createApplication(qint32 pid) override
    {
        if (!m_thread.available() || pid <= 0)
            return nullptr;
        AXElementRef app;
        m_thread.run([&] { app = wrapOwned(applicationForPid(pid).release()); });
        return app;
    }

    std::int32_t copyAttributeNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            *names = namesOf(e);
            return AXErr::Success;
        });
    }

    std::int32_t copyAttributeValue(const AXElementRef &element, const QString &attribute, QVariant *value) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            return e.kind == AtspiElement::Kind::SystemWide ? readSystemWide(attribute, value)
                                                             : readObject(e, attribute, value);
        });
    }

    std::int32_t copyParameterizedAttributeNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            *names = parameterizedNamesOf(e);
            return AXErr::Success;
        });
    }

    std::int32_t copyParameterizedAttributeValue(const AXElementRef &element, const QString &attribute,
                                                 const QVariant &parameter, QVariant *value) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            if (e.kind != AtspiElement::Kind::Object)
                return AXErr::ParameterizedAttributeUnsupported;
            return readParameterized(e.obj, attribute, parameter, value);
        });
    }

    std::int32_t isAttributeSettable(const AXElementRef &element, const QString &attribute, bool *settable) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            *settable = false;
            if (e.kind != AtspiElement::Kind::Object)
                return AXErr::Success;
            if (attribute == QLatin1String("AXValue"))
                *settable = GRef<AtspiEditableText>(atspi_accessible_get_editable_text_iface(e.obj)).get() != nullptr
                            && hasState(e.obj, ATSPI_STATE_EDITABLE);
            else if (attribute == QLatin1String("AXSelectedTextRange"))
                *settable = GRef<AtspiText>(atspi_accessible_get_text_iface(e.obj)).get() != nullptr;
            else if (attribute == QLatin1String("AXFocused"))
                *settable = hasState(e.obj, ATSPI_STATE_FOCUSABLE);
            return AXErr::Success;
        });
    }

    std::int32_t setAttributeValue(const AXElementRef &element, const QString &attribute,
                                   const QVariant &value) override
    {
        return onElement(element, [&](const AtspiElement &e) -> std::int32_t {
            if (e.kind != AtspiElement::Kind::Object)
                return AXErr::AttributeUnsupported;
            GError *error = nullptr;
            if (attribute == QLatin1String("AXValue") && value.typeId() == QMetaType::QString) {
                GRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(e.obj));
                if (!editable)
                    return AXErr::AttributeUnsupported;
                const bool ok = atspi_editable_text_set_text_contents(editable.get(),
                                                                      value.toString().toUtf8().constData(), &error);
                return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
            }
            if (attribute == QLatin1String("AXSelectedTextRange")
                && value.metaType() == QMetaType::fromType<AXTextRange>()) {
                GRef<AtspiText> text(atspi_accessible_get_text_iface(e.obj));
                if (!text)
                    return AXErr::AttributeUnsupported;
                const AXTextRange range = value.value<AXTextRange>();
                const QString prefix =
                    textOf(text.get(), 0, static_cast<gint>(std::min<qint64>(range.location + range.length, G_MAXINT)));
                const gint start = codePointOffset(prefix, range.location);
                const gint end = codePointOffset(prefix, range.location + range.length);
                const gint count = atspi_text_get_n_selections(text.get(), &error);
                bool ok = false;
                if (succeeded(error) && count > 0)
                    ok = atspi_text_set_selection(text.get(), 0, start, end, &error);
                else
                    ok = atspi_text_add_selection(text.get(), start, end, &error);
                return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
            }
            if (attribute == QLatin1String("AXFocused") && value.toBool()) {
                GRef<AtspiComponent> component(atspi_accessible_get_component_iface(e.obj));
                if (!component)
                    return AXErr::AttributeUnsupported;
                const bool ok = atspi_component_grab_focus(component.get(), &error);
                return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
            }
            return AXErr::AttributeUnsupported;
        });
    }

    std::int32_t copyActionNames(const AXElementRef &element, QStringList *names) override
    {
        return onElement(element, [&](const AtspiElement &e) {
            names->clear();
            if (e.kind == AtspiElement::Kind::Object)
                for (const auto &action : actionsOf(e.obj))
                    names->append(action.first);
            return AXErr::Success;
        });
    }

    std::int32_t performAction(const AXElementRef &element, const QString &action) override
    {
        return onElement(element, [&](const AtspiElement &e) -> std::int32_t {
            if (e.kind != AtspiElement::Kind::Object)
                return AXErr::ActionUnsupported;
            for (const auto &candidate : actionsOf(e.obj)) {
                if (candidate.first != action)
                    continue;
                GRef<AtspiAction> iface(atspi_accessible_get_action_iface(e.obj));
                GError *error = nullptr;
                const bool ok = iface && atspi_action_do_action(iface.get(), candidate.second, &error);
                return succeeded(error) && ok ? AXErr::Success : AXErr::CannotComplete;
            }
            return AXErr::ActionUnsupported;
        });
    }

    std::int32_t getPid(const AXElementRef &element, qint32 *pid) override
    {
        return onElement(element, [&](const AtspiElement &e) -> std::int32_t {
            if (e.kind == AtspiElement::Kind::SystemWide)
                return AXErr::IllegalArgument;
            const qint32 found = m_thread.pidOf(e.obj);
            if (found <= 0)
                return AXErr::InvalidUIElement;
            *pid = found;
            return AXErr::Success;
        });
    }

    std::int32_t copyElementAtPosition(const AXElementRef &root, float x, float y, AXElementRef *element) override
    {
        return onElement(root, [&](const AtspiElement &e) -> std::int32_t {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            GRef<AtspiAccessible> found;
            if (e.kind == AtspiElement::Kind::SystemWide) {
                // The window under the point tells the application; its windows answer the rest.
                const qint32 pid = m_thread.x11 ? m_thread.x11->pidOfWindowAt(px, py) : 0;
                if (pid <= 0)
                    return AXErr::NoValue;
                auto app = applicationForPid(pid);
                if (!app)
                    return AXErr::CannotComplete;
                found = hitInApplication(app.get(), px, py);
            } else if (roleOf(e.obj) == ATSPI_ROLE_APPLICATION) {
                found = hitInApplication(e.obj, px, py);
            } else {
                found = deepestAt(GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(e.obj))), px, py);
            }
            if (!found)
                return AXErr::NoValue;
            *element = wrapOwned(found.release());
            return AXErr::Success;
        });
    }

    AXObserverRef createObserver(qint32 pid, AXObserverCallback callback, std::int32_t *error) override
    {
        if (!m_thread.available()) {
            if (error)
                *error = AXErr::APIDisabled;
            return nullptr;
        }
        if (pid <= 0 || !callback) {
            if (error)
                *error = AXErr::IllegalArgument;
            return nullptr;
        }
        if (error)
            *error = AXErr::Success;
        return std::make_shared<AtspiObserver>(pid, std::move(callback));
    }

    bool isProcessTrusted() override
    {
        if (!m_thread.available())
            return false;
        // Toolkits export their trees only while the session's accessibility switch is on.
        QDBusInterface properties(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
        const QDBusMessage reply =
            properties.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        return reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }

private:
    std::int32_t onElement(const AXElementRef &element, const std::function<std::int32_t(const AtspiElement &)> &work)
    {
        const AtspiElement *e = atspiElement(element);
        if (!e)
            return AXErr::IllegalArgument;
        if (!m_thread.available())
            return AXErr::APIDisabled;
        std::int32_t result = AXErr::Failure;
        m_thread.run([&] { result = work(*e); });
        return result;
    }

    AtspiThread &m_thread;
    AXElementRef m_systemWide;
};

} // namespace

std::shared_ptr<Accessibility> makeAtspiAccessibility()
{
    return std::make_shared<AtspiAccessibility>();
}

} // namespace platform
