#pragma once
// The show's grid point under the name the laser displays and the virtual converter's frames
// take it by (model/Grid.h maps it onto the full-resolution point that the converters take).
#include "model/Grid.h"

namespace lumivex {

using NetPoint = model::GridPoint;
namespace netcolour = model::gridcolour;
using model::channelOn;
using model::isLit;

}  // namespace lumivex
