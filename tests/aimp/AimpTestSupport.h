#pragma once
// Helpers for the AIMP2 plug-in tests: where the built plug-ins are, and a few
// questions about the stand-in host's log.
#include "tests/support/RunProgram.h"
#include "tools/aimp-host/AimpHost.h"

#include <string>
#include <vector>

// The installation tree's aimp\ folder, as seen from the test program.
std::string aimpPluginPath(const std::string& file);
// Another program of the build (relative to the build tree's root).
std::string buildPath(const std::string& relative);

// Runs a scenario on the host and fails the test (with the error) when a command fails.
void runScenario(AimpHost& host, const std::string& script);

// Lines of the log in order, each matching one of `keep` exactly.
std::vector<std::string> filtered(const AimpHost& host, const std::vector<std::string>& keep);
