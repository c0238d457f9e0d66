/*
 * Defines the module handle, null until DllMain stores the instance.
 */
#include "plugin/module.h"

HINSTANCE g_moduleHandle = nullptr;
