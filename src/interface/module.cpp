#include "interface/module.h"

namespace morvane {

HINSTANCE g_moduleHandle = nullptr;

}  // namespace morvane
