#include "Kes/shell/core/KesStoreException.h"

KesStoreException::KesStoreException(KesErrorPtr error)
    : std::runtime_error(error ? error->localizedDescription().toStdString() : std::string("Unknown error")),
      m_error(std::move(error))
{}

QString KesStoreException::reason() const
{
    return m_error ? m_error->localizedDescription() : QStringLiteral("Unknown error");
}
