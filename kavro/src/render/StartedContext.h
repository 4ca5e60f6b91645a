#pragma once

#include "render/CEglContext.h"

#include <memory>

namespace Kavro
{

// The context a RenderContextHeadStart made, current on the calling thread; null when none was started.
// When the started one could not be made, null too, with the failure set as CEglContext::create sets it
// (startedAny tells this apart from nothing started).
std::unique_ptr<CEglContext> TakeStartedContext(bool& startedAny);

} // namespace Kavro
