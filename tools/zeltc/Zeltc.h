#pragma once
// zeltc: the scene writer's command-line tool. Each subcommand lives in a file
// of its own and registers itself with a static ZeltcCommand object:
//
//     static ZeltcCommand cmd("check", "check [--root DIR] FILE...", runCheck);
//
// A subcommand gets the arguments after its name and returns the exit status.
#include <string>
#include <vector>

typedef int (*ZeltcMain)(const std::vector<std::string>& args);

struct ZeltcCommand {
    ZeltcCommand(const char* name, const char* usage, ZeltcMain run);
    const char* name;
    const char* usage;
    ZeltcMain run;
};

// The installation tree the build lays out (zeltc's default --root).
std::string zeltcDefaultRoot();
