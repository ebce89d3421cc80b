#include "Platform/accessibility/linux/AtspiAttributes.h"

#include "Platform/accessibility/linux/AtspiTree.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace platform::atspi {

namespace {

/// The rectangle of a libatspi answer, which hands out a rectangle also when the call failed: always
/// freed here.
std::optional<QRectF> takeRect(AtspiRect *rect, GError *&error)
{
    const bool ok = succeeded(error) && rect;
    std::optional<QRectF> out;
    if (ok)
        out = QRectF(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The attribute names an element offers, from its role and the interfaces it implements.

QStringList namesOf(const AtspiElement &element)
{
    if (element.kind == AtspiElement::Kind::SystemWide)
        return {QStringLiteral("AXRole"), QStringLiteral("AXFocusedUIElement"),
                QStringLiteral("AXFocusedApplication")};
    AtspiAccessible *obj = element.obj;
    if (element.kind == AtspiElement::Kind::Menu)
        return {QStringLiteral("AXRole"),     QStringLiteral("AXTitle"),   QStringLiteral("AXParent"),
                QStringLiteral("AXChildren"), QStringLiteral("AXEnabled"), QStringLiteral("AXPosition"),
                QStringLiteral("AXSize"),     QStringLiteral("AXFrame")};

    AtspiRole role = ATSPI_ROLE_INVALID;
    const AXRoleName roleName = roleNameOf(obj, &role);
    QStringList names = {QStringLiteral("AXRole"),     QStringLiteral("AXRoleDescription"),
                         QStringLiteral("AXTitle"),    QStringLiteral("AXDescription"),
                         QStringLiteral("AXChildren"), QStringLiteral("AXIdentifier")};
    if (role == ATSPI_ROLE_APPLICATION) {
        // An application element has no parent: the parent chain ends here.
        names << QStringLiteral("AXFocusedUIElement") << QStringLiteral("AXMenuBar")
              << QStringLiteral("AXWindows") << QStringLiteral("AXFocusedWindow")
              << QStringLiteral("AXMainWindow");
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
        names << QStringLiteral("AXValue") << QStringLiteral("AXSelectedText")
              << QStringLiteral("AXSelectedTextRange") << QStringLiteral("AXNumberOfCharacters")
              << QStringLiteral("AXInsertionPointLineNumber") << QStringLiteral("AXVisibleCharacterRange");
    else if (interfaces.contains(QStringLiteral("Value")))
        names << QStringLiteral("AXValue") << QStringLiteral("AXMinValue") << QStringLiteral("AXMaxValue");
    if (interfaces.contains(QStringLiteral("Selection")))
        names << QStringLiteral("AXSelectedChildren");
    if (interfaces.contains(QStringLiteral("Document")))
        names << QStringLiteral("AXURL");
    // Web content: the page's class names, the nearest editable ancestor, and a browser engine's mark.
    const QString toolkit = toolkitNameOf(obj);
    if (isWebToolkit(toolkit)) {
        names << QStringLiteral("AXDOMClassList") << QStringLiteral("AXEditableAncestor");
        if (toolkit.compare(QLatin1String("Chromium"), Qt::CaseInsensitive) == 0 &&
            role == ATSPI_ROLE_DOCUMENT_WEB)
            names << QStringLiteral("ChromeAXNodeId");
    }
    if (role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
        role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_PAGE_TAB || role == ATSPI_ROLE_LIST_ITEM ||
        role == ATSPI_ROLE_TABLE_CELL)
        names << QStringLiteral("AXSelected");
    if ((role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
         role == ATSPI_ROLE_RADIO_MENU_ITEM) &&
        interfaces.contains(QStringLiteral("Action")))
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
    if (attribute != QLatin1String("AXFocusedUIElement") &&
        attribute != QLatin1String("AXFocusedApplication"))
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
    const std::optional<QRectF> extents =
        takeRect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error), error);
    if (!extents)
        return AXErr::CannotComplete;
    const QRectF r = *extents;
    if (attribute == QLatin1String("AXPosition"))
        *value = r.topLeft();
    else if (attribute == QLatin1String("AXSize"))
        *value = r.size();
    else
        *value = r;
    return AXErr::Success;
}

bool isPopupWindow(AtspiAccessible *obj)
{
    AtspiThread &thread = AtspiThread::instance();
    if (!thread.x11)
        return false;
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(obj));
    if (!component)
        return false;
    GError *error = nullptr;
    const std::optional<QRectF> extents =
        takeRect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error), error);
    const qint32 pid = qint32(atspi_accessible_get_process_id(obj, &error));
    if (!succeeded(error) || !extents)
        return false;
    return thread.x11->isPopupWindow(pid, extents->toRect());
}

// The page address of a document: Gecko names it "DocURL", WebKit and Chromium "URI".
std::int32_t readDocumentUrl(AtspiAccessible *obj, QVariant *value)
{
    GRef<AtspiDocument> document(atspi_accessible_get_document_iface(obj));
    if (!document)
        return AXErr::AttributeUnsupported;
    for (const char *name : {"DocURL", "URI"}) {
        GError *error = nullptr;
        const QString url = takeString(
            atspi_document_get_document_attribute_value(document.get(), const_cast<gchar *>(name), &error));
        if (succeeded(error) && !url.isEmpty()) {
            *value = url;
            return AXErr::Success;
        }
    }
    return AXErr::NoValue;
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
            // libatspi hands out the range also when the call failed.
            AtspiRange *range = atspi_text_get_selection(text.get(), 0, &error);
            const bool ok = succeeded(error) && range;
            if (ok) {
                start = std::min(range->start_offset, range->end_offset);
                end = std::max(range->start_offset, range->end_offset);
            }
            g_free(range);
            if (!ok)
                return AXErr::CannotComplete;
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
        const TextOffsetUnit unit = textOffsetUnitOf(obj);
        const qint64 from = utf16Offset(prefix, start, unit);
        const qint64 to = utf16Offset(prefix, end, unit);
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

namespace {

// One attribute's reader: the value of the attribute (one of those the reader is listed for) of an
// object or menu element.
using ObjectReader = std::int32_t (*)(const AtspiElement &element, const QString &attribute, QVariant *value);

bool isMenuPart(const AtspiElement &element)
{
    return element.kind == AtspiElement::Kind::Menu;
}

std::int32_t stringResult(gchar *string, GError *error, QVariant *value)
{
    *value = takeString(string);
    return succeeded(error) ? AXErr::Success : AXErr::CannotComplete;
}

std::int32_t elementResult(GRef<AtspiAccessible> object, QVariant *value)
{
    if (!object)
        return AXErr::NoValue;
    *value = axVariantFromElement(wrapOwned(object.release()));
    return AXErr::Success;
}

std::int32_t readRole(const AtspiElement &element, const QString &, QVariant *value)
{
    *value = isMenuPart(element) ? QStringLiteral("AXMenu") : roleNameOf(element.obj).role;
    return AXErr::Success;
}

std::int32_t readSubrole(const AtspiElement &element, const QString &, QVariant *value)
{
    AtspiRole role = ATSPI_ROLE_INVALID;
    QString sub = isMenuPart(element) ? QString() : roleNameOf(element.obj, &role).subrole;
    // Toolkits give menus, combo lists and tooltips the same role as top-level windows; the X window tells
    // them apart. A pop-up has no standard subrole.
    if (role == ATSPI_ROLE_WINDOW && isPopupWindow(element.obj))
        sub = QStringLiteral("AXUnknown");
    if (sub.isNull())
        return AXErr::NoValue;
    *value = sub;
    return AXErr::Success;
}

std::int32_t readRoleDescription(const AtspiElement &element, const QString &, QVariant *value)
{
    GError *error = nullptr;
    gchar *string = atspi_accessible_get_localized_role_name(element.obj, &error);
    return stringResult(string, error, value);
}

std::int32_t readTitle(const AtspiElement &element, const QString &, QVariant *value)
{
    GError *error = nullptr;
    gchar *string = atspi_accessible_get_name(element.obj, &error);
    return stringResult(string, error, value);
}

std::int32_t readDescription(const AtspiElement &element, const QString &, QVariant *value)
{
    GError *error = nullptr;
    gchar *string = atspi_accessible_get_description(element.obj, &error);
    return stringResult(string, error, value);
}

std::int32_t readIdentifier(const AtspiElement &element, const QString &, QVariant *value)
{
    GError *error = nullptr;
    const QString id = takeString(atspi_accessible_get_accessible_id(element.obj, &error));
    if (!succeeded(error) || id.isEmpty())
        return AXErr::NoValue;
    *value = id;
    return AXErr::Success;
}

std::int32_t readChildren(const AtspiElement &element, const QString &, QVariant *value)
{
    QVariantList list;
    // An item with a submenu has the menu as its one child; the menu has the item's children.
    if (!isMenuPart(element) && isItemWithSubmenu(element.obj)) {
        list.append(axVariantFromElement(wrapBorrowed(element.obj, AtspiElement::Kind::Menu)));
    } else {
        for (auto &child : childrenOf(element.obj))
            list.append(axVariantFromElement(wrapOwned(child.release())));
    }
    *value = list;
    return AXErr::Success;
}

std::int32_t readParent(const AtspiElement &element, const QString &, QVariant *value)
{
    if (isMenuPart(element)) {
        *value = axVariantFromElement(wrapBorrowed(element.obj));
        return AXErr::Success;
    }
    auto parent = parentOf(element.obj);
    if (!parent || roleOf(parent.get()) == ATSPI_ROLE_DESKTOP_FRAME)
        return AXErr::NoValue;
    const bool intoMenu = isItemWithSubmenu(parent.get());
    *value = axVariantFromElement(
        wrapOwned(parent.release(), intoMenu ? AtspiElement::Kind::Menu : AtspiElement::Kind::Object));
    return AXErr::Success;
}

std::int32_t readEnabled(const AtspiElement &element, const QString &, QVariant *value)
{
    GRef<AtspiStateSet> set(atspi_accessible_get_state_set(element.obj));
    *value = set && (atspi_state_set_contains(set.get(), ATSPI_STATE_ENABLED) ||
                     atspi_state_set_contains(set.get(), ATSPI_STATE_SENSITIVE));
    return AXErr::Success;
}

std::int32_t readFocused(const AtspiElement &element, const QString &, QVariant *value)
{
    *value = hasState(element.obj, ATSPI_STATE_FOCUSED) || hasState(element.obj, ATSPI_STATE_ACTIVE);
    return AXErr::Success;
}

std::int32_t readMain(const AtspiElement &element, const QString &, QVariant *value)
{
    *value = hasState(element.obj, ATSPI_STATE_ACTIVE);
    return AXErr::Success;
}

std::int32_t readSelected(const AtspiElement &element, const QString &, QVariant *value)
{
    *value = hasState(element.obj, ATSPI_STATE_SELECTED);
    return AXErr::Success;
}

std::int32_t readObjectGeometry(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    return readGeometry(element.obj, attribute, value);
}

std::int32_t readWindow(const AtspiElement &element, const QString &, QVariant *value)
{
    return elementResult(windowOf(element.obj), value);
}

std::int32_t readMenuItemCommand(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    auto binding = keyBindingOf(element.obj);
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

std::int32_t readSelectedChildren(const AtspiElement &element, const QString &, QVariant *value)
{
    GRef<AtspiSelection> selection(atspi_accessible_get_selection_iface(element.obj));
    if (!selection)
        return AXErr::AttributeUnsupported;
    GError *error = nullptr;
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

// The attributes only an application answers.
std::int32_t readApplicationPart(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    AtspiAccessible *obj = element.obj;
    if (roleOf(obj) != ATSPI_ROLE_APPLICATION)
        return AXErr::AttributeUnsupported;
    if (attribute == QLatin1String("AXFocusedUIElement"))
        return elementResult(focusedIn(obj, AtspiThread::instance().pidOf(obj)), value);
    if (attribute == QLatin1String("AXMenuBar"))
        return elementResult(menuBarOf(obj), value);
    if (attribute == QLatin1String("AXWindows")) {
        QVariantList list;
        for (auto &frame : childrenOf(obj))
            list.append(axVariantFromElement(wrapOwned(frame.release())));
        *value = list;
        return AXErr::Success;
    }
    return elementResult(activeFrameOf(obj), value);
}

// The Value interface's numbers.
std::int32_t readNumber(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    GRef<AtspiValue> v(atspi_accessible_get_value_iface(element.obj));
    if (!v)
        return AXErr::AttributeUnsupported;
    GError *error = nullptr;
    const double number =
        attribute == QLatin1String("AXMinValue")   ? atspi_value_get_minimum_value(v.get(), &error)
        : attribute == QLatin1String("AXMaxValue") ? atspi_value_get_maximum_value(v.get(), &error)
                                                   : atspi_value_get_current_value(v.get(), &error);
    if (!succeeded(error))
        return AXErr::CannotComplete;
    *value = number;
    return AXErr::Success;
}

std::int32_t readObjectText(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    return readText(element.obj, attribute, value);
}

// A text's value is its text; anything else with a value has a number.
std::int32_t readValue(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    if (!GRef<AtspiText>(atspi_accessible_get_text_iface(element.obj)))
        return readNumber(element, attribute, value);
    return readObjectText(element, attribute, value);
}

std::int32_t readUrl(const AtspiElement &element, const QString &, QVariant *value)
{
    return readDocumentUrl(element.obj, value);
}

// The element's DOM classes: the object attribute "class", split at white space.
std::int32_t readClassList(const AtspiElement &element, const QString &, QVariant *value)
{
    GError *error = nullptr;
    GHashTable *attributes = atspi_accessible_get_attributes(element.obj, &error);
    if (!succeeded(error) || !attributes)
        return AXErr::CannotComplete;
    const auto *classes = static_cast<const gchar *>(g_hash_table_lookup(attributes, "class"));
    QVariantList list;
    if (classes) {
        for (const QString &name :
             QString::fromUtf8(classes).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            list.append(name);
    }
    g_hash_table_unref(attributes);
    *value = list;
    return AXErr::Success;
}

// The nearest ancestor the page lets the user edit (the state "editable"), as far as the document.
std::int32_t readEditableAncestor(const AtspiElement &element, const QString &, QVariant *value)
{
    GRef<AtspiAccessible> item = parentOf(element.obj);
    for (int level = 0; item && level < 32; ++level) {
        const AtspiRole role = roleOf(item.get());
        if (hasState(item.get(), ATSPI_STATE_EDITABLE))
            return elementResult(std::move(item), value);
        if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_APPLICATION)
            break;
        item = parentOf(item.get());
    }
    return AXErr::NoValue;
}

// Stands for the engine's own node mark: this system has none, the document of a Chromium-based
// toolkit is told by its toolkit name.
std::int32_t readChromeNodeId(const AtspiElement &element, const QString &, QVariant *value)
{
    const gchar *path = reinterpret_cast<const AtspiObject *>(element.obj)->path;
    *value = QString::fromUtf8(path ? path : "");
    return AXErr::Success;
}

struct AttributeEntry {
    const char *name;
    ObjectReader read;
};

// The readers by attribute. Anything missing is asked of the Text interface, which refuses what it does
// not know.
const AttributeEntry kAttributes[] = {
    {"AXRole", readRole},
    {"AXSubrole", readSubrole},
    {"AXRoleDescription", readRoleDescription},
    {"AXTitle", readTitle},
    {"AXDescription", readDescription},
    {"AXIdentifier", readIdentifier},
    {"AXChildren", readChildren},
    {"AXParent", readParent},
    {"AXEnabled", readEnabled},
    {"AXFocused", readFocused},
    {"AXMain", readMain},
    {"AXSelected", readSelected},
    {"AXPosition", readObjectGeometry},
    {"AXSize", readObjectGeometry},
    {"AXFrame", readObjectGeometry},
    {"AXURL", readUrl},
    {"AXWindow", readWindow},
    {"AXTopLevelUIElement", readWindow},
    {"AXMenuItemCmdChar", readMenuItemCommand},
    {"AXMenuItemCmdVirtualKey", readMenuItemCommand},
    {"AXMenuItemCmdModifiers", readMenuItemCommand},
    {"AXSelectedChildren", readSelectedChildren},
    {"AXFocusedUIElement", readApplicationPart},
    {"AXMenuBar", readApplicationPart},
    {"AXWindows", readApplicationPart},
    {"AXFocusedWindow", readApplicationPart},
    {"AXMainWindow", readApplicationPart},
    {"AXMinValue", readNumber},
    {"AXMaxValue", readNumber},
    {"AXValue", readValue},
    {"AXDOMClassList", readClassList},
    {"AXEditableAncestor", readEditableAncestor},
    {"ChromeAXNodeId", readChromeNodeId},
};

const QHash<QString, ObjectReader> &attributeReaders()
{
    static const auto *readers = [] {
        auto *table = new QHash<QString, ObjectReader>();
        for (const AttributeEntry &entry : kAttributes)
            table->insert(QString::fromLatin1(entry.name), entry.read);
        return table;
    }();
    return *readers;
}

} // namespace

std::int32_t readObject(const AtspiElement &element, const QString &attribute, QVariant *value)
{
    const ObjectReader read = attributeReaders().value(attribute, readObjectText);
    return read(element, attribute, value);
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
    const TextOffsetUnit unit = textOffsetUnitOf(obj);
    const gint start = toolkitOffset(prefix, range.location, unit);
    const gint end = toolkitOffset(prefix, range.location + range.length, unit);
    GError *error = nullptr;
    if (attribute == QLatin1String("AXStringForRange")) {
        // The prefix read already holds the range: no second message.
        *value =
            prefix.mid(qsizetype(std::min<qint64>(range.location, prefix.size())), qsizetype(range.length));
        return AXErr::Success;
    }
    if (attribute != QLatin1String("AXBoundsForRange"))
        return AXErr::ParameterizedAttributeUnsupported;
    // An empty range covers nothing; toolkits that are asked anyway complain (GTK logs a critical).
    if (start >= end)
        return AXErr::NoValue;
    std::optional<QRectF> bounds = takeRect(
        atspi_text_get_range_extents(text.get(), start, end, ATSPI_COORD_TYPE_SCREEN, &error), error);
    if (!bounds)
        return AXErr::CannotComplete;
    if (bounds->width() <= 0 && bounds->height() <= 0) {
        // Some toolkits answer range extents with nothing; the first character's box still places it.
        if (auto first = takeRect(
                atspi_text_get_character_extents(text.get(), start, ATSPI_COORD_TYPE_SCREEN, &error), error))
            bounds = first;
    }
    *value = *bounds;
    return AXErr::Success;
}

/// The deepest object at the point below obj (screen coordinates).

} // namespace platform::atspi
