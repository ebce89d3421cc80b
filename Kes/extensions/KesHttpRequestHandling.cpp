/*
 * Defines out of line the virtual destructor of the route interface.
 */
#include "Kes/extensions/KesHttpRequestHandling.h"

KesHttpRequestHandling::~KesHttpRequestHandling() = default;
