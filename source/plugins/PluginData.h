// The session record of a layout plug-in, as the plug-in exchange names it.
// The record itself is defined with the application core (app/PluginData.h),
// because the document controller and its jobs keep copies of it and the
// core sits below this library: it never includes from here.
#pragma once

#include "app/PluginData.h"
