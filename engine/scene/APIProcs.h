#pragma once
// The engine API block's service procedures, the engine side of the module
// contract. None of them lets an exception out into module code: an error of
// a procedure that knows its module instance is recorded there and raised by
// the engine once the module function returns; the others log a warning.
#include "ZeltModule.h"

// Fills the twelve procedures of an API block.
void fillApiProcs(EngineApi& api);
// The API block that module instances point at: the engine's (engine().api),
// else a block of the program's own with the procedures filled in, so tools
// and tests load modules without an engine.
EngineApi* engineApiBlock();
// The texture library's owner key of a module (its descriptor copy).
int textureOwnerKey(const void* owner);
