#pragma once
// The engine API block shared with engine module libraries: the frame values
// the engine writes every drawn frame, the SoundData pointer and the service
// procedures. Its layout is the module contract's (modules/ZeltModule.h).
#include "ZeltModule.h"
