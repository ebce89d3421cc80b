/*
 * The destructor's one definition, defaulted here away from the class body.
 */
#include "Kes/layout/KesLayoutEditorHost.h"

KesLayoutEditorHost::~KesLayoutEditorHost() = default;
