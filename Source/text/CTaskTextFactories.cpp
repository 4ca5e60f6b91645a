/*
 * Builds an unnamed text object sized to the current screen: English and vertical kinds get their
 * own subclasses, while Plain falls through to the base CText.
 */
#include "core/CTask.h"
#include "core/Services.h"
#include "text/CText.h"
#include "text/CTextEnglish.h"
#include "text/CTextVertical.h"

namespace Orvane
{

CText* CTask::createText(TextKind kind)
{
    const Kavro::Vector2D screen = screenSizeOf(services);
    const int32_t size[2] = {int32_t(screen.x), int32_t(screen.y)};
    switch (kind)
    {
    case TextKind::English:
        return new CTextEnglish(services, "", size);
    case TextKind::Vertical:
        return new CTextVertical(services, "", size);
    case TextKind::Plain:
        break;
    }
    return new CText(services, "", size);
}

} // namespace Orvane
