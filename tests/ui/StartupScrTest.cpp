#include <gtest/gtest.h>

#include <string>

#include "tests/support/LogCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/StartupImages.h"
#include "ui/StartupScr.h"
#include "ui/UiDraw.h"

namespace {

TEST(StartupScreen, LogoChoice) {
    struct Case {
        const char *tavrel, *quarnis;
        CStartupScreen::Logo logo;
    } cases[] = {
        {nullptr, nullptr, CStartupScreen::LOGO_DEFAULT}, {"101", nullptr, CStartupScreen::LOGO_A},
        {nullptr, "101", CStartupScreen::LOGO_B},         {"101", "101", CStartupScreen::LOGO_B},
        {"100", nullptr, CStartupScreen::LOGO_DEFAULT},   {"100", "1", CStartupScreen::LOGO_DEFAULT},
    };
    for (const Case& c : cases) {
        CSettings s;
        if (c.tavrel) s.SET("user/tavrellogo", c.tavrel);
        if (c.quarnis) s.SET("user/quarnislogo", c.quarnis);
        EXPECT_EQ(CStartupScreen::chooseLogo(&s), c.logo);
    }
    EXPECT_EQ(CStartupScreen::chooseLogo(nullptr), CStartupScreen::LOGO_DEFAULT);
}

TEST(StartupScreen, BarEnd) {
    EXPECT_FLOAT_EQ(CStartupScreen::barEnd(0.5f), 0.9f);
    EXPECT_FLOAT_EQ(CStartupScreen::barEnd(0.0f), 0.01f);
    EXPECT_FLOAT_EQ(CStartupScreen::barEnd(1.0f), 1.79f);
}

// The embedded images are the ones generated: three different logos with a
// transparent corner and an opaque middle, and a font whose "A" has ink.
TEST(StartupScreen, EmbeddedImages) {
    auto at = [](const unsigned char* img, int size, int x, int y) { return img + (y * size + x) * 4; };
    for (const unsigned char* logo : {kStartupLogo, kStartupLogoA, kStartupLogoB}) {
        EXPECT_EQ(at(logo, STARTUP_LOGO_SIZE, 0, 0)[3], 0);
        EXPECT_GT(at(logo, STARTUP_LOGO_SIZE, 64, 20)[3], 200);
    }
    EXPECT_NE(at(kStartupLogo, 128, 20, 64)[0], at(kStartupLogoA, 128, 20, 64)[0]);
    // Glyph 'A' (65): column 1, row 4, cells of 16 pixels.
    int ink = 0;
    for (int y = 64; y < 80; ++y)
        for (int x = 16; x < 32; ++x)
            if (at(kStartupFont, STARTUP_FONT_SIZE, x, y)[3] > 128 && at(kStartupFont, 256, x, y)[0] > 128)
                ++ink;
    EXPECT_GT(ink, 10);
}

TEST_F(UiFixture, StatusLinesAndPresenting) {
    int presents = 0;
    CStartupScreen screen(&settings, [&presents] { ++presents; });
    EXPECT_EQ(screen.line1(), "Loading...");
    EXPECT_LT(screen.progressValue(), 0.0f);
    screen.status("loading Textures...");
    EXPECT_EQ(screen.line1(), "loading Textures...");
    EXPECT_EQ(screen.line2(), "");
    screen.progress("scene.zelt", 0.5f);
    EXPECT_EQ(screen.line1(), "loading Textures...");
    EXPECT_EQ(screen.line2(), "scene.zelt");
    EXPECT_FLOAT_EQ(screen.progressValue(), 0.5f);
    // The bar reaches x 0.9 in the box from -0.9: screen x 0.
    glFinish();
    EXPECT_GT(pixel(px(-0.1f), py(-0.825f))[0], 150);
    EXPECT_LT(pixel(px(0.1f), py(-0.825f))[0], 20);
    screen.status2("Version ", "1.23");
    EXPECT_EQ(screen.line1(), "Version ");
    EXPECT_EQ(screen.line2(), "1.23");
    EXPECT_LT(screen.progressValue(), 0.0f);
    EXPECT_EQ(presents, 3);
    screen.status(std::string(300, 's').c_str());
    EXPECT_EQ(screen.line1().size(), 255u);

    // The logo: its middle is opaque white and blue, its corner transparent.
    glFinish();
    std::vector<int> middle = pixel(px(-0.575f), py(0.2f));
    EXPECT_GT(middle[2], 60);
    EXPECT_EQ(pixel(px(-0.89f), py(0.24f))[2], 0);

    LogCapture log;
    { CStartupScreen second(&settings, nullptr); }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].substr(log.lines()[0].find('>')), ">Freeing StartupScr Textures.");
}

// A long list of quick steps (a scene a millisecond) shows the bar as it
// appears, then a frame every few steps, not a frame for each.
TEST_F(UiFixture, QuickProgressIsPresentedAtAFrameRate) {
    int presents = 0;
    CStartupScreen screen(&settings, [&presents] { ++presents; });
    screen.status("loading Scenes...");
    ASSERT_EQ(presents, 1);
    for (int i = 0; i < 200; ++i)
        screen.progress(("scene" + std::to_string(i) + ".zelt").c_str(), i / 200.0f);
    EXPECT_GE(presents, 2); // the bar appeared
    EXPECT_LT(presents, 100);
    EXPECT_EQ(screen.line2(), "scene199.zelt");
    EXPECT_FLOAT_EQ(screen.progressValue(), 199 / 200.0f);
    const int before = presents;
    screen.status("loading User Interface...");
    screen.progress("a.zelt", 0.0f);
    EXPECT_EQ(presents, before + 2); // the next step's bar appears at once
}

TEST_F(UiFixture, DrawWithAlphaOverAPicture) {
    CStartupScreen screen(&settings, nullptr);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    screen.draw(0.0f);
    glFinish();
    EXPECT_EQ(pixel(px(-0.575f), py(0.2f))[2], 0); // alpha 0 leaves the picture
    screen.draw(1.0f);
    glFinish();
    EXPECT_GT(pixel(px(-0.575f), py(0.2f))[2], 60);
}

TEST_F(UiFixture, CreditsRiseAndCloseThemselvesAfter32Seconds) {
    CUserInterface& ui = makeUi();
    ui.open(new CCredits(ui));
    CCredits* credits = static_cast<CCredits*>(ui.active());
    for (int i = 0; i < 159; ++i)
        frame(0.2f); // 31.8 s
    EXPECT_TRUE(credits->open);
    EXPECT_NEAR(credits->scroll, 3.975f, 0.01f);
    frame(0.2f);
    frame(0.2f);
    EXPECT_FALSE(credits->open);
    for (int i = 0; i < 6; ++i)
        frame(0.2f); // faded out within a second, then deleted
    EXPECT_EQ(ui.active(), nullptr);

    ui.open(new CCredits(ui));
    ui.key(UI_KEY_RETURN);
    EXPECT_EQ(ui.active(), nullptr);
}

} // namespace
