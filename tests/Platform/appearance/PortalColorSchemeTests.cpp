// The settings portal's colour-scheme values as they arrive: bare (the SettingChanged signal), in one
// variant (ReadOne) or in two (Read).

#include "Platform/appearance/linux/PortalColorScheme.h"
#include "Platform/appearance/fake/FakeColorScheme.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

using Preference = platform::ColorScheme::Preference;

// The value is unwrapped first and mapped afterwards: 1 is dark, 2 is light, and 0, the unlisted
// 3, a string and an invalid value give NoPreference.
TEST(PortalColorScheme, ReadsThePortalValuesHoweverWrapped)
{
    // Each call adds one layer, so wrap(wrap(2u)) must be opened twice before the 2 can be read.
    const auto wrap = [](const QVariant &value) {
        return QVariant::fromValue(QDBusVariant(value));
    };
    const std::pair<QVariant, Preference> cases[] = {
        {QVariant(0u), Preference::NoPreference},
        {QVariant(1u), Preference::PreferDark},
        {QVariant(2u), Preference::PreferLight},
        {QVariant(3u), Preference::NoPreference},
        {wrap(QVariant(1u)), Preference::PreferDark},
        {wrap(wrap(QVariant(2u))), Preference::PreferLight},
        {QVariant(QStringLiteral("dark")), Preference::NoPreference},
        {QVariant(), Preference::NoPreference},
    };
    for (const auto &[value, expected] : cases) {
        // typeName() returns a null pointer for the invalid QVariant, so that case needs a label
        // of its own.
        SCOPED_TRACE(value.typeName() ? value.typeName() : "invalid");
        EXPECT_EQ(platform::PortalColorScheme::preferenceForValue(value), expected);
    }
}

TEST(FakeColorScheme, CallsItsObserversOnlyOnAChange)
{
    platform::FakeColorScheme scheme;
    int calls = 0;
    const int token = scheme.addObserver([&] { ++calls; });
    scheme.setPreference(Preference::PreferDark);
    // Setting the same preference again must stay silent, which is why the count is 1 and not 2.
    scheme.setPreference(Preference::PreferDark);
    EXPECT_EQ(calls, 1);
    scheme.removeObserver(token);
    // This is a real change, from dark to light, so an unchanged count shows that the token took
    // the observer out.
    scheme.setPreference(Preference::PreferLight);
    EXPECT_EQ(calls, 1);
}

} // namespace
