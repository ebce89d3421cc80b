#pragma once

#include <QString>

#include <functional>
#include <ostream>

namespace kestest {

/// Runs the main thread's event loop until pred() is true or the timeout passed; returns pred().
/// The timeout only guards against a hang: tests never assert on how long something took.
bool pumpUntil(const std::function<bool()> &pred, int timeoutMs = 5000);
/// Runs the main thread's event loop for roughly the given time.
void pumpFor(int ms);
/// A new empty folder under the test's temporary root, removed at process exit.
QString makeTempDir();

} // namespace kestest

// Readable failure messages for Qt strings in GoogleTest assertions.
inline void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}
