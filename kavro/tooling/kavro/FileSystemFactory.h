#pragma once

#include <kavro/IFileSystem.h>

namespace Kavro
{

// A new file system over WPK2 archives and plain files (paths as the process names them), with one
// reference held by the caller.
IFileSystem* CreateArchiveFileSystem();

} // namespace Kavro
