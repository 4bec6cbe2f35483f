/*
 * Checks virtualKeyCode and parseVisHostOptions against fixed inputs, reading back either the
 * filled VisHostOptions fields or the exact error text. Key names map to Windows virtual-key
 * codes, and single characters map to their upper-case code. Each moment in --keys, --type and
 * --grab is written either in seconds or as Nf, a count of Render calls. --type entries join the
 * keys list. Every list comes back sorted by its moment, and parsing refuses a list that mixes
 * seconds and frames.
 */
#include "tools/vis-host/VisHostOptions.h"

#include <gtest/gtest.h>

namespace {

// Each name is paired with its expected code, with -1 meaning refused. The F keys run from VK_F1 =
// 0x70 up to VK_F24 = 0x70 + 23 = 0x87. "a" gives 'A', but "vk_f1" is refused, so only single
// characters are upper-cased and the VK_ prefix is case-sensitive. VK_F0, VK_F25 and the
// zero-padded VK_F01 all fall outside the accepted forms.
TEST(VisHostOptions, KeyNames) {
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"VK_F1", 0x70},      {"VK_F8", 0x77},    {"VK_F12", 0x7B}, {"VK_F24", 0x87},  {"VK_RETURN", 0x0D},
        {"VK_ESCAPE", 0x1B},  {"VK_SPACE", 0x20}, {"VK_UP", 0x26},  {"VK_NEXT", 0x22}, {"VK_NUMPAD0", 0x60},
        {"VK_NUMPAD9", 0x69}, {"VK_ADD", 0x6B},   {"a", 'A'},       {"Z", 'Z'},        {"7", '7'},
        {"VK_F0", -1},        {"VK_F25", -1},     {"VK_F01", -1},   {"VK_F1x", -1},    {"VK_FOO", -1},
        {"vk_f1", -1},        {"", -1},           {"ab", -1},       {"+", -1},         {"VK_NUMPADX", -1},
    };
    for (const auto& c : cases) {
        // Names the failing entry, since the loop would otherwise report only the two numbers.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, virtualKeyCode(c.name));
    }
}

// Every option is given at once. --keys and --stats split at commas, and each key entry splits at
// its first colon.
TEST(VisHostOptions, ReadsTheCommandLine) {
    VisHostOptions o;
    std::string error;
    ASSERT_TRUE(parseVisHostOptions({"--plugin", "C:\\x\\vis.dll", "--wav", "m.wav", "--seconds", "20",
                                     "--keys", "4:VK_F8,9.5:a", "--grab", "3:C:\\shots\\one.bmp", "--title",
                                     "A - B", "--stats", "5,60.5"},
                                    o, error))
        << error;
    EXPECT_EQ("C:\\x\\vis.dll", o.plugin);
    EXPECT_EQ("m.wav", o.wav);
    EXPECT_EQ(20.0, o.seconds);
    ASSERT_EQ(2u, o.keys.size());
    EXPECT_EQ(4.0, o.keys[0].at);
    EXPECT_EQ(0x77, o.keys[0].key);
    EXPECT_EQ("VK_F8", o.keys[0].name);
    EXPECT_EQ(9.5, o.keys[1].at);
    EXPECT_EQ('A', o.keys[1].key);
    ASSERT_EQ(1u, o.grabs.size());
    EXPECT_EQ(3.0, o.grabs[0].at);
    // --grab also splits at the first colon only, so "3:C:\shots\one.bmp" keeps everything after
    // "3:" as the file name.
    EXPECT_EQ("C:\\shots\\one.bmp", o.grabs[0].file); // the drive's colon stays in the name
    EXPECT_EQ("A - B", o.title);
    EXPECT_EQ((std::vector<double>{5.0, 60.5}), o.stats);
    EXPECT_FALSE(o.help);

    // The same options object is reused and the plugin set above comes back empty, so parsing
    // resets every field. A negative seconds value marks that no run length was given.
    ASSERT_TRUE(parseVisHostOptions({}, o, error));
    EXPECT_TRUE(o.plugin.empty());
    EXPECT_TRUE(o.wav.empty());
    EXPECT_LT(o.seconds, 0);
    EXPECT_TRUE(o.keys.empty());
}

// Key moments 1 and 6 and typed moments 3 and 2 merge into one list sorted to 1, 2, 3, 6. Typed
// entries carry key 0, and key entries carry empty text.
TEST(VisHostOptions, TypedTextsJoinTheKeysInTimeOrder) {
    VisHostOptions o;
    std::string error;
    ASSERT_TRUE(parseVisHostOptions(
        {"--keys", "1:VK_RETURN,6:VK_RETURN", "--type", "3:strcat([a],[b])", "--type", "2: x:y"}, o, error))
        << error;
    ASSERT_EQ(4u, o.keys.size());
    const double at[] = {1, 2, 3, 6};
    const int key[] = {0x0D, 0, 0, 0x0D};
    // Text keeps its leading space and any later colons exactly as given.
    const char* text[] = {"", " x:y", "strcat([a],[b])", ""};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at[i], o.keys[i].at);
        EXPECT_EQ(key[i], o.keys[i].key);
        EXPECT_EQ(text[i], o.keys[i].text);
    }
    // A missing colon and an empty text are both refused.
    EXPECT_FALSE(parseVisHostOptions({"--type", "3"}, o, error));
    EXPECT_EQ("bad --type entry (want SECONDS:TEXT or Nf:TEXT): 3", error);
    EXPECT_FALSE(parseVisHostOptions({"--type", "3:"}, o, error));
}

// Moments written Nf count Render calls; a list keeps them in their order.
TEST(VisHostOptions, MomentsInFrames) {
    VisHostOptions o;
    std::string error;
    ASSERT_TRUE(parseVisHostOptions({"--keys", "330f:VK_F8,60f:VK_F4", "--type", "100f:fps()", "--grab",
                                     "400f:b.bmp,350f:a.bmp", "--frames", "1500", "--seconds", "60"},
                                    o, error))
        << error;
    // 330f, 60f and the typed 100f sort to frames 60, 100, 330. 0x73 is VK_F4.
    ASSERT_EQ(3u, o.keys.size());
    EXPECT_EQ(60, o.keys[0].frame);
    EXPECT_EQ(0x73, o.keys[0].key);
    EXPECT_EQ(100, o.keys[1].frame);
    EXPECT_EQ("fps()", o.keys[1].text);
    EXPECT_EQ(330, o.keys[2].frame);
    ASSERT_EQ(2u, o.grabs.size());
    // The grabs are reordered, so 350f with a.bmp comes before 400f.
    EXPECT_EQ("a.bmp", o.grabs[0].file);
    EXPECT_EQ(350, o.grabs[0].frame);
    EXPECT_EQ(400, o.grabs[1].frame);
    EXPECT_EQ(1500, o.frames);
    EXPECT_EQ(60.0, o.seconds);

    // With seconds only, the frame of each moment and the --frames count both stay -1.
    ASSERT_TRUE(parseVisHostOptions({"--keys", "2:VK_F4"}, o, error));
    EXPECT_EQ(-1, o.keys[0].frame); // seconds, as before
    EXPECT_EQ(-1, o.frames);
}

// The errors show that the whole key entry is echoed back, including the empty one in
// "4:VK_F8,,5:a". A frame count must be a non-negative whole number, and 12345678901 is too large
// to fit. --keys and --type are checked for mixing as one list, while --grab is checked on its
// own.
TEST(VisHostOptions, RefusesBadArguments) {
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--keys", "4:VK_NOPE"}, "unknown key name: VK_NOPE"},
        {{"--keys", "4:VK_F8,,5:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): "},
        {{"--keys", "VK_F8"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): VK_F8"},
        {{"--keys", "-1:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): -1:a"},
        {{"--keys", "1:"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): 1:"},
        {{"--grab", "soon:x.bmp"}, "bad --grab entry (want SECONDS:FILE or Nf:FILE): soon:x.bmp"},
        {{"--stats", "5,later"}, "bad --stats entry (want SECONDS): later"},
        {{"--stats", "-2"}, "bad --stats entry (want SECONDS): -2"},
        {{"--seconds", "0"}, "--seconds wants a positive number of seconds: 0"},
        {{"--seconds", "5s"}, "--seconds wants a positive number of seconds: 5s"},
        {{"--seconds", "inf"}, "--seconds wants a positive number of seconds: inf"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--wav", "a.wav", "--plugin"}, "--plugin needs a value"},
        {{"--fast"}, "unknown argument: --fast"},
        {{"song.wav"}, "unknown argument: song.wav"},
        {{"--keys", "f:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): f:a"},
        {{"--keys", "-3f:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): -3f:a"},
        {{"--keys", "3.5f:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): 3.5f:a"},
        {{"--keys", "12345678901f:a"}, "bad --keys entry (want SECONDS:KEY or Nf:KEY): 12345678901f:a"},
        {{"--keys", "60f:VK_F4,2:VK_F8"},
         "--keys and --type mix seconds and frames: give each list moments of one kind"},
        {{"--keys", "60f:VK_F4", "--type", "2:x"},
         "--keys and --type mix seconds and frames: give each list moments of one kind"},
        {{"--grab", "1:a.bmp,30f:b.bmp"},
         "--grab mix seconds and frames: give each list moments of one kind"},
        {{"--frames", "0"}, "--frames wants a positive number of Render calls: 0"},
        {{"--frames", "10f"}, "--frames wants a positive number of Render calls: 10f"},
        {{"--frames", "1.5"}, "--frames wants a positive number of Render calls: 1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh object per case keeps one refusal from seeing another case's fields.
        VisHostOptions o;
        std::string error;
        EXPECT_FALSE(parseVisHostOptions(c.args, o, error));
        EXPECT_EQ(c.error, error);
    }
}

} // namespace
