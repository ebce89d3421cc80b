#include "XVKit/XVUIElement.h"

#include "Platform/foundation/VariantKinds.h"
#include "XVKit/XVUIElementHelper.h"

#include <array>

using platform::Accessibility;
using platform::AXElementRef;

namespace {

bool isStringValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isArrayValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

} // namespace

XVUIElement::XVUIElement(Private, AXElementRef element, std::optional<XVUIElementList> knownParents,
                         QSet<QString> attributeNames)
    : m_element(std::move(element)), m_attributeNames(std::move(attributeNames)),
      m_parents(std::move(knownParents))
{
    m_role = stringAttributeWithName(QStringLiteral("AXRole"));
}

XVUIElementRef XVUIElement::initWithElement(const AXElementRef &element,
                                            const std::optional<XVUIElementList> &knownParents,
                                            const QSet<QString> &attributeNames)
{
    if (!element)
        return nullptr;
    return std::make_shared<XVUIElement>(Private{}, element, knownParents, attributeNames);
}

XVUIElementRef XVUIElement::initWithElement(const AXElementRef &element)
{
    if (!element)
        return nullptr;
    return initWithElement(element, std::nullopt, readAttributeNames(element));
}

QSet<QString> XVUIElement::readAttributeNames(const AXElementRef &element)
{
    QStringList names;
    if (Accessibility::shared()->copyAttributeNames(element, &names) != platform::AXErr::Success)
        return {};
    return QSet<QString>(names.begin(), names.end());
}

XVUIElementRef XVUIElement::applicationElementForPid(qint32 pid)
{
    return initWithElement(Accessibility::shared()->createApplication(pid));
}

XVUIElementRef XVUIElement::elementAtLocation(const XVPoint &point, double timeout)
{
    return initWithElement(XVUIElementHelper::sharedInstance().elementAtUnflippedLocation(point, timeout));
}

XVUIElementRef XVUIElement::focusedElementWithTimeout(double timeout)
{
    return initWithElement(XVUIElementHelper::sharedInstance().focusedElementWithTimeout(timeout));
}

XVUIElementRef XVUIElement::focusedElementForProcessIdentifier(qint32 pid, double timeout)
{
    return initWithElement(
        XVUIElementHelper::sharedInstance().focusedElementForProcessIdentifier(pid, timeout));
}

std::int32_t XVUIElement::lastError()
{
    return XVUIElementHelper::sharedInstance().lastError();
}

QVariant XVUIElement::readDirect(const QString &name) const
{
    QVariant value;
    if (Accessibility::shared()->copyAttributeValue(m_element, name, &value) != platform::AXErr::Success)
        return {};
    return value;
}

QVariant XVUIElement::genericAttributeWithName(const QString &name) const
{
    if (!m_attributeNames.contains(name))
        return {};
    return readDirect(name);
}

QString XVUIElement::stringAttributeWithName(const QString &name) const
{
    QVariant value = genericAttributeWithName(name);
    return isStringValue(value) ? value.toString() : QString();
}

QVariant XVUIElement::numberAttributeWithName(const QString &name) const
{
    QVariant value = genericAttributeWithName(name);
    return platform::isNumberOrBoolValue(value) ? value : QVariant();
}

std::optional<QVariantList> XVUIElement::arrayAttributeWithName(const QString &name) const
{
    QVariant value = genericAttributeWithName(name);
    if (!isArrayValue(value))
        return std::nullopt;
    return value.toList();
}

bool XVUIElement::boolAttributeWithName(const QString &name) const
{
    QVariant value = numberAttributeWithName(name);
    return value.isValid() && value.toBool();
}

XVUIElementRef XVUIElement::elementAttributeWithName(const QString &name) const
{
    return initWithElement(platform::axElementFromVariant(genericAttributeWithName(name)));
}

QVariant XVUIElement::parameterizedAttributeWithName(const QString &name, const QVariant &parameter) const
{
    QVariant value;
    if (Accessibility::shared()->copyParameterizedAttributeValue(m_element, name, parameter, &value) !=
        platform::AXErr::Success)
        return {};
    return value;
}

bool XVUIElement::isAttributeSettable(const QString &name) const
{
    bool settable = false;
    if (Accessibility::shared()->isAttributeSettable(m_element, name, &settable) != platform::AXErr::Success)
        return false;
    return settable;
}

std::optional<QStringList> XVUIElement::actionNames() const
{
    QStringList names;
    if (Accessibility::shared()->copyActionNames(m_element, &names) != platform::AXErr::Success)
        return std::nullopt;
    return names;
}

void XVUIElement::performAction(const QString &action) const
{
    Accessibility::shared()->performAction(m_element, action);
}

bool XVUIElement::hasChildren() const
{
    auto list = children();
    return list && !list->isEmpty();
}

bool XVUIElement::hasSelectedChildren() const
{
    QVariant value = readDirect(QStringLiteral("AXSelectedChildren"));
    return isArrayValue(value) && !value.toList().isEmpty();
}

XVUIElementRef XVUIElement::childAtIndex(unsigned index) const
{
    QVariant value = readDirect(QStringLiteral("AXChildren"));
    if (!isArrayValue(value))
        return nullptr;
    const QVariantList list = value.toList();
    if (index >= static_cast<unsigned>(list.size()))
        return nullptr;
    return initWithElement(platform::axElementFromVariant(list.at(index)));
}

QPointF XVUIElement::origin() const
{
    QVariant value = readDirect(QStringLiteral("AXPosition"));
    return value.typeId() == QMetaType::QPointF ? value.toPointF() : QPointF();
}

QSizeF XVUIElement::size() const
{
    QVariant value = readDirect(QStringLiteral("AXSize"));
    return value.typeId() == QMetaType::QSizeF ? value.toSizeF() : QSizeF(0, 0);
}

QRectF XVUIElement::frame() const
{
    return QRectF(origin(), size());
}

qint32 XVUIElement::pid() const
{
    qint32 pid = -1;
    if (Accessibility::shared()->getPid(m_element, &pid) != platform::AXErr::Success)
        return -1;
    return pid;
}

const XVUIElementList &XVUIElement::parents()
{
    if (m_parents)
        return *m_parents;

    QList<AXElementRef> refs;
    QList<QSet<QString>> names;
    AXElementRef current = m_element;
    QSet<QString> currentNames = m_attributeNames;
    for (int level = 0; level < kMaxParents; ++level) {
        if (!currentNames.contains(QStringLiteral("AXParent")))
            break;
        QVariant value;
        if (Accessibility::shared()->copyAttributeValue(current, QStringLiteral("AXParent"), &value) !=
            platform::AXErr::Success)
            break;
        AXElementRef parent = platform::axElementFromVariant(value);
        if (!parent)
            break;
        refs.append(parent);
        names.append(readAttributeNames(parent));
        current = parent;
        currentNames = names.last();
    }

    // Farthest first, so every ancestor is made with its own complete chain and never reads it again.
    XVUIElementList result;
    for (qsizetype i = refs.size() - 1; i >= 0; --i)
        result.prepend(initWithElement(refs.at(i), result, names.at(i)));
    m_parents = std::move(result);
    return *m_parents;
}

XVUIElementList XVUIElement::parentsIncludingSelf(bool includingSelf)
{
    XVUIElementList list = parents();
    if (includingSelf)
        list.prepend(shared_from_this());
    return list;
}

QStringList XVUIElement::parentRolesIncludingSelf(bool includingSelf)
{
    QStringList roles;
    for (const auto &element : parentsIncludingSelf(includingSelf))
        if (!element->role().isNull())
            roles.append(element->role());
    return roles;
}

XVUIElementRef XVUIElement::findParentWithRoles(const QSet<QString> &roles,
                                                const std::optional<QSet<QString>> &subRoles,
                                                bool includingSelf)
{
    for (const auto &element : parentsIncludingSelf(includingSelf)) {
        if (element->role().isNull() || !roles.contains(element->role()))
            continue;
        if (subRoles) {
            const QString subRole = element->subRole();
            if (subRole.isNull() || !subRoles->contains(subRole))
                continue;
        }
        return element;
    }
    return nullptr;
}

XVUIElementRef XVUIElement::findParentWithRoles(const QSet<QString> &roles, bool includingSelf)
{
    return findParentWithRoles(roles, std::nullopt, includingSelf);
}

XVUIElementRef XVUIElement::findParentWithRole(const QString &role, bool includingSelf)
{
    return findParentWithRoles(QSet<QString>{role}, std::nullopt, includingSelf);
}

XVUIElementRef XVUIElement::appElement()
{
    XVUIElementRef app = findParentWithRole(QStringLiteral("AXApplication"), true);
    return app ? initWithElement(app->elementRef()) : nullptr;
}

XVUIElementRef XVUIElement::menuBar()
{
    XVUIElementRef app = appElement();
    if (!app)
        return nullptr;
    return initWithElement(platform::axElementFromVariant(app->readDirect(QStringLiteral("AXMenuBar"))));
}

XVUIElementRef XVUIElement::topLevelMenuWithIndex(unsigned index)
{
    XVUIElementRef bar = menuBar();
    if (!bar)
        return nullptr;
    auto list = bar->children();
    if (!list || index >= static_cast<unsigned>(list->size()))
        return nullptr;
    return initWithElement(platform::axElementFromVariant(list->at(index)));
}

QString XVUIElement::webkitSelectedText() const
{
    QVariant range = genericAttributeWithName(QStringLiteral("AXSelectedTextMarkerRange"));
    if (!range.isValid())
        return {};
    QVariant text = parameterizedAttributeWithName(QStringLiteral("AXStringForTextMarkerRange"), range);
    return isStringValue(text) ? text.toString() : QString();
}

bool XVUIElement::rectFromValue(const QVariant &value, QRectF *rect)
{
    if (value.typeId() != QMetaType::QRectF)
        return false;
    if (rect)
        *rect = value.toRectF();
    return true;
}

bool XVUIElement::getSelectionBounds(QRectF *rect) const
{
    QVariant range = genericAttributeWithName(QStringLiteral("AXSelectedTextRange"));
    if (range.metaType() != QMetaType::fromType<platform::AXTextRange>())
        return false;
    return rectFromValue(parameterizedAttributeWithName(QStringLiteral("AXBoundsForRange"), range), rect);
}

bool XVUIElement::getWebkitSelectionBounds(QRectF *rect) const
{
    QVariant range = genericAttributeWithName(QStringLiteral("AXSelectedTextMarkerRange"));
    if (!range.isValid())
        return false;
    return rectFromValue(parameterizedAttributeWithName(QStringLiteral("AXBoundsForTextMarkerRange"), range),
                         rect);
}

void XVUIElement::visit(const XVUIElementRef &element, unsigned depth, unsigned maxDepth, unsigned *path,
                        bool *stop, const DescendantBlock &block)
{
    block(element, depth, path, stop);
    if (depth == maxDepth)
        return;
    const auto list = element->children();
    if (!list)
        return;
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (*stop)
            return;
        XVUIElementRef child = initWithElement(platform::axElementFromVariant(list->at(i)));
        if (!child)
            continue;
        path[depth] = static_cast<unsigned>(i);
        visit(child, depth + 1, maxDepth, path, stop, block);
    }
}

void XVUIElement::enumerateDescendentsToDepth(unsigned maxDepth, const DescendantBlock &block)
{
    std::array<unsigned, kMaxWalkDepth> path{};
    bool stop = false;
    visit(shared_from_this(), 0, std::min(maxDepth, kMaxWalkDepth), path.data(), &stop, block);
}

QString XVUIElement::description() const
{
    const QString base = QStringLiteral("<XVUIElement: 0x%1>").arg(reinterpret_cast<quintptr>(this), 0, 16);
    const QString sub = subRole();
    return base + QLatin1Char(' ') + (m_role.isNull() ? QStringLiteral("(null)") : m_role) +
           (sub.isNull() ? QString() : QLatin1Char('/') + sub);
}
