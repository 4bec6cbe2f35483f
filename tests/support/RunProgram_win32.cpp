/*
 * Starts the command with stdout and stderr sharing one inheritable pipe, reads until the pipe
 * breaks, then waits up to a minute for the exit code, terminating the process if it is still
 * running.
 */
#include "tests/support/RunProgram.h"

#include <windows.h>

#include <algorithm>

int runProgram(const std::string& commandLine, std::string& output, const char* workingDir) {
    output.clear();
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    // Only the write end is inherited; the parent's read end stays out of the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string cmd = commandLine;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, workingDir, &si, &pi)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return -1;
    }
    // Closing the parent's copy of the write end lets ReadFile fail once the child closes its own;
    // without it the read loop would never end.
    CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    CloseHandle(readEnd);
    // Stays all ones on timeout, which the final cast turns into -1.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
    return static_cast<int>(code);
}
