#pragma once
// Shader setup strings: a module sets the OpenGL state of a drawing pass with a
// short text ("BAa;T0;D") and undoes it with the same text afterwards. Each
// command is one letter and its parameter characters; commands are separated
// by ';'. Setup first establishes a fixed base state.
//
// Both throw ZeltException "shaderSetup Error:" / "shaderFinish Error:" with
// the first recorded error as detail, right after the command that made it.
// The module API catches it and raises it once the module function returns.

// name: the calling module's name, for error texts. textures: the module's
// input textures from input 1 on, count of them.
void shaderSetup(const char* name, const char* text, int count, const unsigned* textures);
void shaderFinish(const char* name, const char* text, int count);
