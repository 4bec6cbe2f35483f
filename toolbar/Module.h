#pragma once
#include <windows.h>

// Module-wide state of the COM server: its instance handle and its lock count
// (live objects and LockServer calls), changed with interlocked operations.
namespace Module {

HINSTANCE instance();
void lock();
void unlock();
LONG lockCount();

// The module file's full path.
bool fileName(wchar_t* path, DWORD size);

} // namespace Module
