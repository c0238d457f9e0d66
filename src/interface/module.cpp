/*
 * Defines the shared instance handle, null until it is set.
 */
#include "interface/module.h"

HINSTANCE g_moduleHandle = nullptr;
