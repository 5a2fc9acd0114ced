#include "gui/main/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

TFontWarmUp::TFontWarmUp()
{
    try {
        // The configuration is shared by the process once made; a failure
        // here shows again, and is handled, when Qt asks for it.
        FThread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // Qt loads it itself.
    }
}

TFontWarmUp::~TFontWarmUp()
{
    Wait();
}

void TFontWarmUp::Wait()
{
    if (FThread.joinable())
        FThread.join();
}
