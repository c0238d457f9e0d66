// Starting the engine: once, on the first request that opens a document, never
// from the module entry (the engine loads libraries and makes a device context,
// neither of which may happen under the loader lock).
#pragma once

namespace morvane {

// Starts the engine unless this load of the module has started it already.
// Safe from any thread; a caller that meets a start in progress waits for it.
void StartEngine();

}  // namespace morvane
