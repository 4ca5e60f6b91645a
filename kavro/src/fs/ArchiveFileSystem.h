#pragma once

// Declared with the tooling factories, so that tools can load files as the core does.
#include "kavro/FileSystemFactory.h"
