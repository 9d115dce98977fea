// The application object stops the inspector's render worker when the
// program ends, without the GUI shell depending on the inspector: the
// inspector registers its stop when it starts the worker.
#pragma once

// Registers the stop (null: none).
void setRenderWorkerStop(void (*inStop)());
// Runs the registered stop; nothing when none is registered.
void stopRenderWorker();
