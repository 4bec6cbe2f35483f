#pragma once
// The start-up screen's images, compiled into the engine: RGBA, 8 bits a
// channel, first row first. Made at build time (engine/ui/CMakeLists.txt).
enum { STARTUP_LOGO_SIZE = 128, STARTUP_FONT_SIZE = 256 };

extern const unsigned char kStartupLogo[STARTUP_LOGO_SIZE * STARTUP_LOGO_SIZE * 4];  // the default logo
extern const unsigned char kStartupLogoA[STARTUP_LOGO_SIZE * STARTUP_LOGO_SIZE * 4]; // "user/tavrellogo" 101
extern const unsigned char kStartupLogoB[STARTUP_LOGO_SIZE * STARTUP_LOGO_SIZE * 4]; // "user/quarnislogo" 101
extern const unsigned char kStartupFont[STARTUP_FONT_SIZE * STARTUP_FONT_SIZE * 4];  // the glyph grid
