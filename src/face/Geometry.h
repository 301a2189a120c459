#pragma once

// Face coordinates are normalised or in pixels, with their origin at the lower left.
#include "base/Geometry.h"
