#include "gui/main/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

std::jthread StartFontWarmUp()
{
    try {
        // Made once for the process; a failure here shows again, and is
        // handled, when Qt asks for it.
        return std::jthread([] { FcInit(); });
    } catch (const std::system_error&) {
        return std::jthread();
    }
}
