#pragma once

// A set of UTF-16 units for the string methods that visit text unit by unit. Membership is a predicate
// over one char16_t, so the built-in sets cost no table and a set made from characters is a plain lookup.
// A supplementary-plane character given to fromCharacters() adds its two surrogate units, which is what a
// unit-by-unit visit can see of it.

#include <QString>

#include <functional>

class XVCharacterSet {
public:
    using Predicate = std::function<bool(char16_t)>;

    /// The empty set.
    XVCharacterSet();
    explicit XVCharacterSet(Predicate predicate);

    /// U+000A-U+000D, U+0085, U+2028 and U+2029.
    static XVCharacterSet newlines();
    /// The Unicode space separators (general category Zs) and the tab.
    static XVCharacterSet whitespace();
    /// whitespace() and newlines() together.
    static XVCharacterSet whitespaceAndNewlines();
    /// Exactly the UTF-16 units of the text.
    static XVCharacterSet fromCharacters(const QString &characters);

    static constexpr bool isNewline(char16_t unit)
    {
        return (unit >= 0x000A && unit <= 0x000D) || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
    }
    static constexpr bool isWhitespace(char16_t unit)
    {
        // The space separators (Zs) spelled out: the set has not changed since Unicode 6.3, and inline
        // comparisons keep word counts over long text far from a category lookup per unit.
        return unit == u'\t' || unit == u' ' || unit == 0x00A0 || unit == 0x1680 ||
               (unit >= 0x2000 && unit <= 0x200A) || unit == 0x202F || unit == 0x205F || unit == 0x3000;
    }

    bool contains(char16_t unit) const { return m_predicate(unit); }
    bool contains(QChar unit) const { return m_predicate(unit.unicode()); }

    XVCharacterSet united(const XVCharacterSet &other) const;
    XVCharacterSet inverted() const;

private:
    Predicate m_predicate;
};
