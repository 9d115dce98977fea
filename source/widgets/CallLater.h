#pragma once

#include <functional>

// Calls the function once from the event loop after the delay in
// milliseconds; a delay of 0 calls it on the next turn of the loop, never
// inside callLater itself. A call whose time has not come when the calling
// thread's event loop goes for good (the application object, or the thread,
// ends) is dropped, and the function freed uncalled.
void callLater(int milliseconds, std::function<void()> function);
