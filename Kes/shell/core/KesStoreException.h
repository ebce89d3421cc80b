#pragma once

// What the store manager throws when the store cannot be opened at all: an internal inconsistency that
// ends the start-up (the application delegate's start-up guard shows it and quits). It carries the
// error with the message and the cause.

#include "Platform/foundation/KesError.h"

#include <QString>

#include <stdexcept>

class KesStoreException : public std::runtime_error {
public:
    explicit KesStoreException(KesErrorPtr error);

    /// The message, such as "Unable to load persistent store at file:///… (…).".
    QString reason() const;
    const KesErrorPtr &error() const { return m_error; }

private:
    KesErrorPtr m_error;
};
