#pragma once

#include <functional>

// Calls the function once from the event loop after the delay in
// milliseconds; a delay of 0 calls it on the next turn of the loop, never
// inside callLater itself.
void callLater(int milliseconds, std::function<void()> function);
