#pragma once

#include <thread>

// Loads the system's font configuration on a thread of its own while Qt
// connects to the display; the window's first text would otherwise wait for
// it. Join the thread before the first widget, or Qt loads it a second time.
// Not joinable where no thread could be made: Qt then loads it itself.
std::jthread StartFontWarmUp();
