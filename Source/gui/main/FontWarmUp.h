#pragma once

#include <thread>

// Loads the system's font configuration on a thread of its own while Qt
// connects to the display; the window's first text would otherwise wait for
// it. Harmless where Qt finds fonts by other means.
class TFontWarmUp
{
public:
    TFontWarmUp();
    ~TFontWarmUp();
    TFontWarmUp(const TFontWarmUp&) = delete;
    TFontWarmUp& operator=(const TFontWarmUp&) = delete;

    // Called before the first widget: Qt would otherwise load it a second time.
    void Wait();

private:
    std::thread FThread;
};
