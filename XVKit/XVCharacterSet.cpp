#include "XVKit/XVCharacterSet.h"

#include <utility>

namespace {

bool isNothing(char16_t)
{
    return false;
}

} // namespace

XVCharacterSet::XVCharacterSet() : m_predicate(&isNothing) {}

XVCharacterSet::XVCharacterSet(Predicate predicate)
    : m_predicate(predicate ? std::move(predicate) : Predicate(&isNothing))
{}

XVCharacterSet XVCharacterSet::newlines()
{
    return XVCharacterSet(&XVCharacterSet::isNewline);
}

XVCharacterSet XVCharacterSet::whitespace()
{
    return XVCharacterSet(&XVCharacterSet::isWhitespace);
}

XVCharacterSet XVCharacterSet::whitespaceAndNewlines()
{
    return XVCharacterSet([](char16_t unit) { return isWhitespace(unit) || isNewline(unit); });
}

XVCharacterSet XVCharacterSet::fromCharacters(const QString &characters)
{
    // Copied so that the set does not depend on the caller's string staying alive or unchanged.
    return XVCharacterSet([characters](char16_t unit) { return characters.contains(QChar(unit)); });
}

XVCharacterSet XVCharacterSet::united(const XVCharacterSet &other) const
{
    return XVCharacterSet(
        [a = m_predicate, b = other.m_predicate](char16_t unit) { return a(unit) || b(unit); });
}

XVCharacterSet XVCharacterSet::inverted() const
{
    return XVCharacterSet([a = m_predicate](char16_t unit) { return !a(unit); });
}
