/*
 * Gives the migration executor interface its defaulted virtual destructor.
 */
#include "Platform/store/StoreMigrationExecutor.h"

namespace platform {

StoreMigrationExecutor::~StoreMigrationExecutor() = default;

} // namespace platform
