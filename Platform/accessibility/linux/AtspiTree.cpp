/*
 * Turns AT-SPI objects into roles, texts, offsets and actions for the element model, and finds an
 * application's focused object, menu bar and object under a point. A lookup starts at the
 * application found for a process id, goes on to its windows and then descends through child
 * lists; the upward walks follow parents. Objects are handed out as GRef handles that own one
 * reference. AtspiThread::instance() holds the shared state: toolkit names and menu bar misses by
 * bus name, and tracked focus by process id. Failed calls mostly come back as empty values, so
 * callers test the result instead of an error.
 */
#include "Platform/accessibility/linux/AtspiTree.h"

#include "Platform/accessibility/linux/AtspiRoles.h"

#include <algorithm>

#include <unistd.h>

namespace platform::atspi {

namespace {
// Limits both the descent in deepestAt and the recursion in searchFocused.
constexpr int kMaxHitDepth = 32;
// Declared here because menuBarOf calls it above its definition.
GRef<AtspiAccessible> searchMenuBar(AtspiAccessible *app);
// Counts objects visited in one focus search, not levels.
constexpr int kFocusSearchBudget = 800;
// Levels below a window that are searched; the window itself is tested too.
constexpr int kMenuBarSearchDepth = 4;
} // namespace

// ---------------------------------------------------------------------------------------------------
// Reading objects (AT-SPI thread only)

AtspiRole roleOf(AtspiAccessible *obj)
{
    // A failed call reads as ATSPI_ROLE_INVALID, so callers can compare roles without handling
    // errors themselves.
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

// A missing state set counts as the state being off. Each call fetches the set again, so code that
// needs two states of one object reads the set once instead.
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
        // g_array_free releases only the array's own storage, so each string has to be freed here.
        g_free(name);
    }
    g_array_free(names, TRUE);
    return out;
}

// Children that fail to load are left out, so a position in the result can differ from the AT-SPI
// child index. An empty result means either no children or a failed count.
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

AXRoleName roleNameOf(AtspiAccessible *obj, AtspiRole *atspiRole)
{
    const AtspiRole role = roleOf(obj);
    if (atspiRole)
        *atspiRole = role;
    AtspiRole parentRole = ATSPI_ROLE_INVALID;
    // Only menus and menu items need the parent's role, so other objects are spared the extra
    // calls.
    if (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_MENU_ITEM) {
        if (auto parent = parentOf(obj))
            parentRole = roleOf(parent.get());
    }
    bool multi = false;
    bool single = false;
    // Only entries and texts are told apart by their line states. One state set answers both
    // questions.
    if (role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT) {
        GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
        multi = set && atspi_state_set_contains(set.get(), ATSPI_STATE_MULTI_LINE);
        single = set && atspi_state_set_contains(set.get(), ATSPI_STATE_SINGLE_LINE);
    }
    return axRoleForAtspi(role, multi, single, parentRole);
}

bool isItemWithSubmenu(AtspiAccessible *obj)
{
    // The object's own role is checked first, so the parent is fetched only for menus.
    if (roleOf(obj) != ATSPI_ROLE_MENU)
        return false;
    auto parent = parentOf(obj);
    return parent && atspiMenuIsItemWithSubmenu(ATSPI_ROLE_MENU, roleOf(parent.get()));
}

// The full text of a text object (for offsets in UTF-16 units).
QString textOf(AtspiText *text, gint start, gint end)
{
    // With the default range of 0 to -1 this reads up to the end of the text. A failed read gives
    // an empty string, which looks the same as an empty text.
    GError *error = nullptr;
    QString s = takeString(atspi_text_get_text(text, start, end, &error));
    if (!succeeded(error))
        return {};
    return s;
}

QString toolkitNameOf(AtspiAccessible *obj)
{
    if (!obj)
        return {};
    // Kept per bus name: finding the application object walks the whole parent chain, a message per
    // level in toolkits that keep no cache on the bus (GTK 4, Qt), and every text read asks.
    AtspiThread &thread = AtspiThread::instance();
    // AtspiAccessible begins with an AtspiObject, so the cast reaches the bus name held locally,
    // without a message to the application.
    const AtspiObject *base = reinterpret_cast<const AtspiObject *>(obj);
    const QString bus = base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
    if (!bus.isEmpty())
        if (auto it = thread.toolkitByBus.constFind(bus); it != thread.toolkitByBus.cend())
            return *it;
    GError *error = nullptr;
    // Only the application object answers; libatspi asks it once and keeps the answer.
    GRef<AtspiAccessible> app(atspi_accessible_get_application(obj, &error));
    if (!succeeded(error) || !app)
        return {};
    QString name = takeString(atspi_accessible_get_toolkit_name(app.get(), &error));
    if (!succeeded(error))
        return {};
    // Failures returned earlier and are not stored, so the next call asks again. Without a bus
    // name there is no key, and nothing is kept.
    if (!bus.isEmpty())
        thread.toolkitByBus.insert(bus, name);
    return name;
}

bool isWebToolkit(const QString &toolkitName)
{
    // The whole name must match, whatever its case: "gecko" passes, "Gecko 3" does not.
    for (const char *name : {"Gecko", "Chromium", "WebKitGTK"})
        if (toolkitName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TextOffsetUnit textOffsetUnitForToolkit(const QString &toolkitName)
{
    // An unknown toolkit has an empty name and therefore counts in code points.
    return toolkitName.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0 ? TextOffsetUnit::Utf16
                                                                              : TextOffsetUnit::CodePoint;
}

TextOffsetUnit textOffsetUnitOf(AtspiAccessible *obj)
{
    return textOffsetUnitForToolkit(toolkitNameOf(obj));
}

// Walks the prefix one code point at a time, adding two units for a surrogate pair. For "a", a
// pair and "b" (4 units), code point offset 2 gives 1 + 2 = 3. A negative offset gives 0 and one
// past the end gives the prefix length.
qint64 utf16Offset(const QString &prefix, gint offset, TextOffsetUnit unit)
{
    if (unit == TextOffsetUnit::Utf16)
        return std::clamp<qint64>(offset, 0, prefix.size());
    const gint codePoints = offset;
    qint64 units = 0;
    gint seen = 0;
    while (units < prefix.size() && seen < codePoints) {
        // A high surrogate that ends the prefix has no partner to skip and counts as one unit,
        // which keeps the result within the prefix.
        units += prefix.at(units).isHighSurrogate() && units + 1 < prefix.size() ? 2 : 1;
        ++seen;
    }
    return units;
}

// The reverse of utf16Offset. For "a", a pair and "b", UTF-16 offset 3 gives code point 2. Offset
// 2, in the middle of the pair, also gives 2, because a pair that has been entered is counted
// whole.
gint toolkitOffset(const QString &text, qint64 utf16, TextOffsetUnit unit)
{
    // The upper bound also respects G_MAXINT, so the cast to gint cannot overflow.
    if (unit == TextOffsetUnit::Utf16)
        return static_cast<gint>(std::clamp<qint64>(utf16, 0, std::min<qint64>(text.size(), G_MAXINT)));
    gint points = 0;
    for (qint64 i = 0; i < utf16 && i < text.size(); ++i, ++points)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ++i;
    return points;
}

GRef<AtspiAccessible> applicationForPid(qint32 pid)
{
    // This process's own tree is served by its main thread, which may be the one waiting on this thread
    // for the answer: it is never asked (its windows have no application here, focus or hit test alike).
    if (pid <= 0 || pid == ::getpid())
        return GRef<AtspiAccessible>();
    GRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return GRef<AtspiAccessible>();
    AtspiThread &thread = AtspiThread::instance();
    // What follows talks to that application: a hung one is not asked.
    thread.callTarget = pid;
    if (thread.isHung(pid))
        return GRef<AtspiAccessible>();
    // The desktop's children are the applications. The match is moved out of the temporary vector,
    // which releases the others when the loop is left.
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
    // Reached when no window reports itself active; an application without windows gives an empty
    // handle.
    if (!frames.empty())
        return std::move(frames.front());
    return GRef<AtspiAccessible>();
}

// Searches depth first, testing the object before its children. The budget is shared by the whole
// recursion through the pointer: once 800 objects have been visited, each further call returns
// false at once. *found is set only when the result is true.
bool searchFocused(AtspiAccessible *obj, int depth, int *budget, GRef<AtspiAccessible> *found)
{
    if (--*budget < 0 || depth > kMaxHitDepth)
        return false;
    GRef<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
    // The result takes a reference of its own, since the child list that holds obj is released as
    // the recursion unwinds.
    if (set && atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED)) {
        *found = GRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(obj)));
        return true;
    }
    // Subtrees that are not showing are skipped to save calls. The starting window at depth 0 is
    // exempt, and an object whose states cannot be read is still searched.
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
    // The remembered object is asked for its current state, because focus may have left it since
    // it was stored.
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
        // The map owns one reference for each entry: the old object is released before it is
        // replaced, and the new one gets a reference besides the one returned. A search without a
        // result leaves the old entry in place.
        if (AtspiAccessible *old = thread.focusedByPid.value(pid))
            g_object_unref(old);
        thread.focusedByPid.insert(pid, static_cast<AtspiAccessible *>(g_object_ref(found.get())));
    }
    return found;
}

// Tests the object itself, then its children in order, each branch to its full depth before the
// next. A depth of 0 tests the object alone; 4 reaches four levels below it.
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
    // A search that found none is not repeated for a moment: one selection asks for the Copy, Cut and
    // Paste items in turn, and an application without a menu bar pays for its whole tree each time.
    AtspiThread &thread = AtspiThread::instance();
    const AtspiObject *base = reinterpret_cast<const AtspiObject *>(app);
    const QString bus = base->app && base->app->bus_name ? QString::fromUtf8(base->app->bus_name) : QString();
    const auto now = std::chrono::steady_clock::now();
    // Only misses are remembered. A menu bar that was found is searched for again on the next
    // call, so no old handle is returned.
    if (!bus.isEmpty())
        if (auto it = thread.menuBarMissUntil.constFind(bus);
            it != thread.menuBarMissUntil.cend() && now < *it)
            return GRef<AtspiAccessible>();
    GRef<AtspiAccessible> bar = searchMenuBar(app);
    // The clock is read again for a miss, so the waiting time starts when the search ends, however
    // long it took.
    if (!bus.isEmpty()) {
        if (bar)
            thread.menuBarMissUntil.remove(bus);
        else
            thread.menuBarMissUntil.insert(bus, std::chrono::steady_clock::now() +
                                                    AtspiThread::kMenuBarMissMemory);
    }
    return bar;
}

namespace {

GRef<AtspiAccessible> searchMenuBar(AtspiAccessible *app)
{
    // The active window goes first because its menu bar is preferred over those of other windows.
    GRef<AtspiAccessible> active = activeFrameOf(app);
    if (active)
        if (auto bar = findRole(active.get(), ATSPI_ROLE_MENU_BAR, kMenuBarSearchDepth))
            return bar;
    // The active window was searched already: an application without a menu bar (most GTK 4 ones) pays
    // for its tree once.
    for (auto &frame : childrenOf(app))
        if (frame.get() != active.get())
            if (auto bar = findRole(frame.get(), ATSPI_ROLE_MENU_BAR, kMenuBarSearchDepth))
                return bar;
    return GRef<AtspiAccessible>();
}

} // namespace

GRef<AtspiAccessible> windowOf(AtspiAccessible *obj)
{
    // The walk starts at the object itself, so a window passed in is its own answer. The local
    // handle needs its own reference because each step replaces it.
    GRef<AtspiAccessible> current(static_cast<AtspiAccessible *>(g_object_ref(obj)));
    // The limit of 64 levels ends the walk even if the parent links form a loop.
    for (int i = 0; i < 64 && current; ++i) {
        const AtspiRole role = roleOf(current.get());
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG ||
            role == ATSPI_ROLE_FILE_CHOOSER || role == ATSPI_ROLE_ALERT)
            return current;
        // Above the windows there is nothing left to find, so the result is empty.
        if (role == ATSPI_ROLE_APPLICATION || role == ATSPI_ROLE_DESKTOP_FRAME)
            break;
        // A failed parent call leaves the handle empty, which ends the loop.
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
    // The first binding that parses wins; an action whose binding cannot be read or parsed is
    // passed over.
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
        const QString name =
            axActionForAtspi(takeString(atspi_action_get_action_name(action.get(), i, &error)));
        // Actions without an element-model name are dropped. When two actions map to the same
        // name, the lower index is kept.
        if (!succeeded(error) || name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        // The stored number is the AT-SPI index, not the position in this list. If action 0 has no
        // mapped name and action 1 has one, the list holds a single pair with index 1.
        out.append({name, i});
    }
    return out;
}

GRef<AtspiAccessible> deepestAt(GRef<AtspiAccessible> current, int x, int y)
{
    // Each round asks the current object for what lies at the point and moves there. It stops when
    // there is no component interface, no answer or no progress, and the last object reached is
    // the result.
    for (int depth = 0; depth < kMaxHitDepth; ++depth) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component)
            break;
        GError *error = nullptr;
        AtspiAccessible *child =
            atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error);
        if (!succeeded(error) || !child)
            break;
        // An object that names itself has nothing deeper at the point. The returned reference is
        // not put in a handle, so it is dropped by hand.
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
    // A stable sort moves active windows to the front and leaves the rest in the order the
    // application listed them.
    std::stable_sort(
        frames.begin(), frames.end(), [](const GRef<AtspiAccessible> &a, const GRef<AtspiAccessible> &b) {
            return hasState(a.get(), ATSPI_STATE_ACTIVE) && !hasState(b.get(), ATSPI_STATE_ACTIVE);
        });
    for (auto &frame : frames) {
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(frame.get()));
        if (!component)
            continue;
        GError *error = nullptr;
        if (!atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error) ||
            !succeeded(error))
            continue;
        // The first window that contains the point decides; later ones are not tried, even if
        // nothing deeper than the window is found.
        return deepestAt(std::move(frame), x, y);
    }
    return GRef<AtspiAccessible>();
}

} // namespace platform::atspi
