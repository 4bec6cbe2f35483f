#pragma once
// Runs another Windows program to its end (a minute at most; then it is
// stopped and the result is -1) and returns its exit code, with its standard
// output and error in output (carriage returns removed). -1 as well when it
// cannot be started. workingDir null: this process's current directory.
#include <string>

int runProgram(const std::string& commandLine, std::string& output, const char* workingDir = nullptr);
