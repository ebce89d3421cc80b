/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "Platform/defaults/DefaultsPersistence.h"

namespace platform {

DefaultsPersistence::~DefaultsPersistence() = default;

} // namespace platform
