#pragma once
// The engine's own native functions: the first 37 entries of every scene's
// native table, in the order data\native.zelt declares them.
#include "scene/lang/usVM.h"

#include <string>
#include <vector>

enum { ENGINE_NATIVE_COUNT = 37 };

// Appends the 37 engine natives to a scene's native table.
void registerEngineNatives(std::vector<NativeFn>& table);
// Their names in table order, as data\native.zelt declares them.
const char* engineNativeName(int index);
// The function an engine native computes when it only pops one float and
// pushes f(float) (sin, cos, ...), as a function from the argument's word to
// the result's word; else null. The machine's pre-decoded form calls it
// without going through the record.
typedef int32_t (*FloatWordFn)(int32_t);
FloatWordFn engineFloatFunction(NativeFn native);

// The `script` native's way into the command-script interpreter.
// The hook runs one command-script line and returns its result text. Its
// contract: when no interpreter exists (not created yet, or destroyed) it
// returns "?" and logs nothing else; it never throws. The engine's start-up
// and zeltc's main install runEngineScript (script/Script.h); while no hook is
// installed the native writes an empty text. Pass nullptr to remove it.
typedef std::string (*ScriptLineRunner)(const char* command);
void setScriptLineRunner(ScriptLineRunner runner);
ScriptLineRunner scriptLineRunner();

// Strings in data memory, one character per word, ended by a 0 word. Both
// stay inside the data memory ("VM" "Illegal Memory Access" otherwise).
std::string readVMString(VMInterface* vm, int32_t address);
void writeVMString(VMInterface* vm, int32_t address, const std::string& text);
