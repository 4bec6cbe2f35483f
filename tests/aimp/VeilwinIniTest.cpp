// Where aimp_veilwin keeps its settings, from the path the host reports.
#include "aimp/idle-minimize/VeilwinIni.h"

#include <gtest/gtest.h>

namespace {

TEST(VeilwinIni, PathFromTheHostPath) {
    const struct {
        const wchar_t* host;
        const wchar_t* ini;
    } cases[] = {
        {L"C:\\Program Files\\AIMP2\\AIMP2.exe", L"C:\\Program Files\\AIMP2\\veilwin.ini"}, // nine characters
        {L"C:\\AIMP2\\a.exe", L"C:\\AIMP2\\veilwin.ini"},                                   // fewer
        {L"C:\\AIMP2\\AIMP2.exe.cfg", L"C:\\AIMP2\\.cfgveilwin.ini"},                       // only nine go
        {L"C:\\AIMP2\\", L"C:\\AIMP2\\veilwin.ini"},
        {L"AIMP2.exe", L"veilwin.ini"}, // no backslash: the first nine characters
        {L"AIMP2.exe2", L"2veilwin.ini"},
        {L"", L"veilwin.ini"},
        {L"\\\\server\\share\\AIMP2.exe", L"\\\\server\\share\\veilwin.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(c.ini), veilwinIniPath(c.host));
    }
}

TEST(VeilwinIni, PathOfAnyLength) {
    const std::wstring dir = L"C:\\" + std::wstring(600, L'd') + L"\\";
    EXPECT_EQ(dir + L"veilwin.ini", veilwinIniPath(dir + L"AIMP2.exe"));
}

TEST(VeilwinIni, DelayIsNeverBelow500) {
    const struct {
        unsigned stored, delay;
    } cases[] = {{0, 500},       {2, 500},
                 {100, 500},     {499, 500},
                 {500, 500},     {501, 501},
                 {12000, 12000}, {0xFFFFFFFFu, 0xFFFFFFFFu}}; // "-1" read unsigned is far above 500
    for (const auto& c : cases)
        EXPECT_EQ(c.delay, veilwinDelay(c.stored)) << c.stored;
}

} // namespace
