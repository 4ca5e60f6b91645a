#include "core/CTask.h"
#include "core/Services.h"
#include "text/CText.h"
#include "text/CTextEnglish.h"
#include "text/CTextVertical.h"

namespace Orvane
{

CText* CTask::createText(int kind)
{
    const Kavro::Vector2D screen = screenSizeOf(services);
    const int32_t size[2] = {int32_t(screen.x), int32_t(screen.y)};
    if (kind == 1)
        return new CTextEnglish("", size);
    if (kind == 2)
        return new CTextVertical("", size);
    return new CText("", size);
}

} // namespace Orvane
