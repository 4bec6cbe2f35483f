#include "tests/script/SequencerSupport.h"

#include "core/ZeltException.h"

#include <cstring>
#include <random>

namespace {

typedef std::vector<std::string> Lines;

class SequencerTest : public ::testing::Test {
  protected:
    void SetUp() override { logSetFileLogging(false); }
};

// The weighted draw: r = draw x total x (1/32767), the candidates walked in
// list order, each taking its weight's share.
TEST_F(SequencerTest, PicksByWeightInListOrder) {
    struct Case {
        const char* what;
        std::vector<PackEntry> pack;
        bool fade;
        int draw;
        const char* expected; // "none" for no choice
    } cases[] = {
        {"first share", {{S, "a", 10}, {S, "b", 30}}, false, 0, "a"},
        {"end of the first share", {{S, "a", 10}, {S, "b", 30}}, false, 8191, "a"},
        {"start of the second share", {{S, "a", 10}, {S, "b", 30}}, false, 8192, "b"},
        {"top draw lands on the total", {{S, "a", 10}, {S, "b", 30}}, false, 32767, "b"},
        {"top draw skips a last zero weight", {{S, "a", 10}, {S, "b", 0}}, false, 32767, "a"},
        {"zero weight never drawn", {{S, "a", 0}, {S, "b", 10}}, false, 0, "b"},
        {"all weights zero", {{S, "a", 0}, {S, "b", 0}}, false, 16000, "none"},
        {"only scenes are scenes", {{F, "f", 10}, {S, "a", 10}, {O, "o", 10}, {S, "b", 10}}, false, 0, "a"},
        {"only scenes, top draw",
         {{F, "f", 10}, {S, "a", 10}, {O, "o", 10}, {S, "b", 10}},
         false,
         32767,
         "b"},
        {"fades among scenes", {{S, "a", 10}, {F, "f", 10}, {F, "g", 20}}, true, 20000, "g"},
        {"no fade at all", {{S, "a", 10}, {O, "o", 10}}, true, 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack(c.pack);
        pack.draws = {c.draw};
        CSceneObject* picked = c.fade ? pack.sequencer.pickFade() : pack.sequencer.pickScene();
        EXPECT_EQ(pack.nameOf(picked), c.expected);
        EXPECT_TRUE(pack.happened().empty()) << "a pick changes nothing";
        EXPECT_EQ(pack.state(), "none/none/none");
    }
}

TEST_F(SequencerTest, NeverPicksTheCurrentSceneOrTheRunningFade) {
    Pack pack({{S, "a", 10}, {S, "b", 10}, {F, "f", 10}, {F, "g", 10}});
    pack.draws = {0, 0}; // a, then its play time
    pack.sequencer.step(0.02f);
    ASSERT_EQ(pack.state(), "a/none/none");
    for (int draw : {0, 16383, 32767}) {
        SCOPED_TRACE(draw);
        pack.draws = {draw};
        EXPECT_EQ(pack.nameOf(pack.sequencer.pickScene()), "b");
    }
    pack.draws = {0};
    pack.sequencer.changeScene(pack["b"], pack["f"]);
    ASSERT_EQ(pack.state(), "a/b/f");
    for (int draw : {0, 32767}) {
        SCOPED_TRACE(draw);
        pack.draws = {draw};
        EXPECT_EQ(pack.nameOf(pack.sequencer.pickFade()), "g");
    }
    // The only scene is current: nothing to draw.
    Pack single({{S, "a", 10}});
    single.draws = {0, 0};
    single.sequencer.step(0.02f);
    EXPECT_EQ(single.sequencer.pickScene(), nullptr);
}

TEST_F(SequencerTest, WeightsTenAndThirtyAreChosenOneToThree) {
    Pack pack({{S, "a", 10}, {S, "b", 30}});
    // Every draw once: the first quarter of the range goes to a.
    int a = 0, b = 0;
    for (int d = 0; d <= 32767; ++d) {
        pack.draws = {d};
        CSceneObject* picked = pack.sequencer.pickScene();
        ASSERT_NE(picked, nullptr) << d;
        (picked == pack["a"] ? a : b) += 1;
    }
    EXPECT_EQ(a, 8192);
    EXPECT_EQ(b, 24576);

    // A uniform random source gives about the same share.
    std::mt19937 generator(20261213);
    pack.random = [&generator] { return static_cast<int>(generator() & 0x7FFF); };
    a = b = 0;
    for (int i = 0; i < 40000; ++i)
        (pack.sequencer.pickScene() == pack["a"] ? a : b) += 1;
    double ratio = static_cast<double>(b) / a;
    EXPECT_GT(ratio, 2.8);
    EXPECT_LT(ratio, 3.2);
}

TEST_F(SequencerTest, PlayTimeIsHalfToOneAndAHalfTimesTheWeight) {
    struct Case {
        float weight;
        int draw;
        float seconds;
    } cases[] = {
        {10, 0, 5.0f},      {10, 32767, 15.0f}, {10, 16383, 9.9998474f}, {30, 0, 15.0f},
        {30, 32767, 45.0f}, {0, 20000, 0.0f},   {2.5f, 0, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.weight) + " " + std::to_string(c.draw));
        Pack pack({{S, "a", c.weight}});
        pack.draws = {c.draw};
        EXPECT_FLOAT_EQ(pack.sequencer.playTime(pack["a"]), c.seconds);
        EXPECT_FLOAT_EQ(pack.sequencer.weight(pack["a"]), c.weight);
    }
    Pack pack({{S, "a", 10}});
    EXPECT_FLOAT_EQ(pack.sequencer.playTime(nullptr), 5.0f); // no draw
    for (int d = 0; d <= 32767; d += 7) {
        pack.draws = {d};
        float t = pack.sequencer.playTime(pack["a"]);
        ASSERT_GE(t, 5.0f) << d;
        ASSERT_LE(t, 15.0f) << d;
    }
    // A weight missing from the preferences is 10, keyed by the "file" text.
    pack.settings.SET("prefs/a", "");
    EXPECT_FLOAT_EQ(pack.sequencer.weight(pack["a"]), 0.0f);
    FakeScene stranger(S, "x", "unlisted", pack.journal);
    EXPECT_FLOAT_EQ(pack.sequencer.weight(&stranger), 10.0f);
    CSequencer withoutSettings(pack.list, nullptr, [] { return 0; });
    EXPECT_FLOAT_EQ(withoutSettings.weight(pack["a"]), 10.0f);
}

TEST_F(SequencerTest, AnEmptyListRendersNothing) {
    Pack pack({});
    for (int i = 0; i < 3; ++i)
        pack.sequencer.step(1.0f);
    EXPECT_TRUE(pack.happened().empty());
    EXPECT_EQ(pack.state(), "none/none/none");
    EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), 5.0f);

    // Fades and overlays alone: no scene to put under them.
    Pack noScene({{F, "f", 10}, {O, "o", 10}});
    noScene.sequencer.addOverlay(noScene.index("o"));
    noScene.happened();
    noScene.sequencer.step(1.0f);
    EXPECT_TRUE(noScene.happened().empty());
    EXPECT_EQ(noScene.state(), "none/none/none");
}

// Play, time out, fade to the next scene, play that one.
TEST_F(SequencerTest, PlaysFadesAndPlaysTheNextScene) {
    Pack pack({{S, "a", 10}, {S, "b", 10}, {F, "f", 10}});
    LogCapture log;
    pack.draws = {0, 0}; // a; 5 seconds
    pack.sequencer.step(1.0f);
    EXPECT_EQ(pack.happened(), Lines({"reset a", "render a"}));
    EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), 4.0f);
    for (int i = 0; i < 4; ++i)
        pack.sequencer.step(1.0f);
    EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), 0.0f);
    EXPECT_EQ(pack.state(), "a/none/none") << "no change before the time is below 0";

    pack.draws = {0}; // f
    pack.sequencer.step(1.0f);
    EXPECT_EQ(pack.state(), "a/none/f");
    EXPECT_EQ(pack.happened(),
              Lines({"render a", "render a", "render a", "render a", "render a", "reset f"}));

    pack.draws = {0}; // b, the only other scene
    pack.sequencer.step(0.5f);
    EXPECT_EQ(pack.state(), "a/b/f");
    EXPECT_EQ(pack.happened(), Lines({"reset b", "render f(a,b)"}));

    pack.sequencer.step(0.5f);
    EXPECT_EQ(pack.happened(), Lines({"render f(a,b)"}));

    pack["f"]->finished = true;
    pack.draws = {32767}; // b plays 15 seconds
    pack.sequencer.step(0.5f);
    EXPECT_EQ(pack.happened(), Lines({"render f(a,b)", "end a", "end f"}));
    EXPECT_EQ(pack.state(), "b/none/none");
    EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), 15.0f);

    pack.sequencer.step(1.0f);
    EXPECT_EQ(pack.happened(), Lines({"render b"}));
    EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), 14.0f);

    EXPECT_EQ(sequencerLines(log), Lines({"Fader Started [f]", "New Scene [b]", "Fader Ended [f]"}));
}

TEST_F(SequencerTest, TheLockHoldsTheSceneUntilItIsCleared) {
    Pack pack({{S, "a", 10}, {S, "b", 10}, {F, "f", 10}});
    pack.draws = {0, 0};
    pack.sequencer.setLock(true);
    EXPECT_TRUE(pack.sequencer.getLock());
    pack.sequencer.step(1.0f);
    for (int i = 0; i < 10; ++i)
        pack.sequencer.step(1.0f);
    EXPECT_LT(pack.sequencer.timeLeft(), 0.0f);
    EXPECT_EQ(pack.state(), "a/none/none");

    pack.sequencer.setLock(false);
    EXPECT_FALSE(pack.sequencer.getLock());
    pack.draws = {0};
    pack.sequencer.step(1.0f);
    EXPECT_EQ(pack.state(), "a/none/f");
}

// A scene that reports that it has finished ends its play time in that frame.
TEST_F(SequencerTest, AFinishedSceneEndsItsTimeUnlessLocked) {
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        Pack pack({{S, "a", 10}, {S, "b", 10}, {F, "f", 10}});
        pack.sequencer.setLock(locked);
        pack.draws = {0, 32767}; // a, 15 seconds
        pack.sequencer.step(0.02f);
        pack["a"]->finished = true;
        if (!locked) pack.draws = {0};
        pack.sequencer.step(0.02f);
        EXPECT_FLOAT_EQ(pack.sequencer.timeLeft(), -1.0f);
        EXPECT_EQ(pack.state(), locked ? "a/none/none" : "a/none/f");
        pack.happened();
        if (locked) {
            pack.sequencer.step(0.02f);
            EXPECT_EQ(pack.happened(), Lines({"render a"}));
        }
    }
}

// One scene and one fade: the fade starts, but there is never a next scene.
TEST_F(SequencerTest, WithOneSceneTheFadeWaitsAndEveryFrameTriesAgain) {
    Pack pack({{S, "a", 10}, {F, "f", 10}});
    LogCapture log;
    pack.draws = {0, 0, 0}; // a, 5 s, f
    pack.sequencer.step(6.0f);
    EXPECT_EQ(pack.state(), "a/none/f");
    for (int i = 0; i < 3; ++i)
        pack.sequencer.step(0.02f); // no draw: a is no candidate
    EXPECT_EQ(pack.state(), "a/none/f");
    EXPECT_EQ(pack.happened(), Lines({"reset a", "render a", "reset f", "render a", "render a", "render a"}));
    EXPECT_EQ(sequencerLines(log),
              Lines({"Fader Started [f]", "New Scene [null]", "New Scene [null]", "New Scene [null]"}));
}

TEST_F(SequencerTest, ForcedChanges) {
    struct Case {
        const char* what;
        const char* setUp; // "playing": a current; "fading": a to b through f; "waiting": f has no next
        const char* scene;
        const char* fade;
        const char* state; // afterwards
        Lines journal;     // afterwards
        Lines lines;       // logged
    } cases[] = {
        {"while playing",
         "playing",
         "b",
         "f",
         "a/b/f",
         {"reset f", "reset b"},
         {"Fader Chosen [f]", "Scene Chosen [b]"}},
        {"to the scene on screen", "playing", "a", "f", "a/none/none", {}, {"Scene Already Active [a]"}},
        {"while fading, cuts the fade short",
         "fading",
         "c",
         "g",
         "b/c/g",
         {"end a", "end f", "reset g", "reset c"},
         {"Fader Terminated Early [f]", "Fader Chosen [g]", "Scene Chosen [c]"}},
        {"while fading, to the scene faded to",
         "fading",
         "b",
         "g",
         "b/none/none",
         {"end a", "end f"},
         {"Fader Terminated Early [f]", "Scene Already Active [b]"}},
        {"while fading, through the same fade",
         "fading",
         "c",
         "f",
         "b/c/f",
         {"end a", "end f", "reset f", "reset c"},
         {"Fader Terminated Early [f]", "Fader Chosen [f]", "Scene Chosen [c]"}},
        {"while the fade waits for a next scene",
         "waiting",
         "z",
         "g",
         "a/z/g",
         {"end f", "reset g", "reset z"},
         {"Fader Terminated Early [f]", "Fader Chosen [g]", "Scene Chosen [z]"}},
        {"a fade as the scene", "playing", "f", "g", "a/none/none", {}, {}},
        {"a scene as the fade", "playing", "b", "c", "a/none/none", {}, {}},
        {"an overlay as the scene", "playing", "o", "f", "a/none/none", {}, {}},
        {"no scene", "playing", nullptr, "f", "a/none/none", {}, {}},
        {"no fade", "playing", "b", nullptr, "a/none/none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // z weighs 0, so it is never drawn as a next scene.
        Pack pack({{S, "a", 10},
                   {S, "b", 10},
                   {S, "c", 10},
                   {S, "z", 0},
                   {F, "f", 10},
                   {F, "g", 10},
                   {O, "o", 10}});
        pack.draws = {0, 0}; // a, 5 s
        pack.sequencer.step(0.02f);
        std::string setUp = c.setUp;
        if (setUp == "fading") {
            pack.sequencer.changeScene(pack["b"], pack["f"]);
            pack.sequencer.step(0.02f);
            ASSERT_EQ(pack.state(), "a/b/f");
        } else if (setUp == "waiting") {
            // Every other scene weighs 0: the fade starts but finds no next scene.
            pack.settings.setFloat("prefs/b", 0);
            pack.settings.setFloat("prefs/c", 0);
            pack.draws = {0, 0}; // f; the next scene's draw, which finds none
            pack.sequencer.step(10.0f);
            pack.sequencer.step(0.02f);
            ASSERT_EQ(pack.state(), "a/none/f");
        }
        pack.happened();
        LogCapture log;
        if (setUp != "playing") pack.draws = {0}; // the play time of the new current scene
        pack.sequencer.changeScene(c.scene ? pack[c.scene] : nullptr, c.fade ? pack[c.fade] : nullptr);
        EXPECT_EQ(pack.state(), c.state);
        EXPECT_EQ(pack.happened(), c.journal);
        EXPECT_EQ(sequencerLines(log), c.lines);
        EXPECT_TRUE(pack.draws.empty());
    }
}

// Once a forced change is made, the next frame fades between the right pair.
TEST_F(SequencerTest, AForcedChangeRunsFromTheNextFrame) {
    Pack pack({{S, "a", 10}, {S, "b", 10}, {S, "c", 10}, {F, "f", 10}, {F, "g", 10}});
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f);
    pack.sequencer.setLock(true); // the lock does not stop it
    pack.happened();
    pack.draws = {0}; // f
    pack.sequencer.changeSceneRandomFade(pack["b"]);
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"reset f", "reset b", "render f(a,b)"}));

    // The random scene is drawn before the running fade is cut short, so
    // among b and c (a is current); the cut then makes b current.
    pack.draws = {32767, 0}; // c; the play time of b
    pack.sequencer.changeFadeRandomScene(pack["g"]);
    EXPECT_EQ(pack.state(), "b/c/g");
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"end a", "end f", "reset g", "reset c", "render g(b,c)"}));

    // Drawing the scene being faded to ends the change on it.
    pack.draws = {32767, 0}; // c (a and c are candidates); the play time of c
    pack.sequencer.changeFadeRandomScene(pack["f"]);
    EXPECT_EQ(pack.state(), "c/none/none");
    EXPECT_TRUE(pack.draws.empty());
}

TEST_F(SequencerTest, OverlaysStackRestartAndLeaveWhenFinished) {
    Pack pack({{S, "a", 10}, {O, "o", 10}, {O, "p", 10}, {S, "b", 10}, {F, "f", 10}});
    int o = pack.index("o"), p = pack.index("p");
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f);
    pack.happened();

    LogCapture log;
    pack.sequencer.addOverlay(o);
    pack.sequencer.addOverlay(p);
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"reset o", "reset p", "render p(o(a))"}));
    EXPECT_EQ(pack.sequencer.overlayAt(0), o);
    EXPECT_EQ(pack.sequencer.overlayAt(1), p);
    EXPECT_EQ(pack.sequencer.overlayAt(2), -1);
    EXPECT_EQ(pack.sequencer.overlayAt(-1), -1);
    EXPECT_EQ(pack.sequencer.findOverlay(p), 1);
    EXPECT_EQ(pack.sequencer.findOverlay(pack.index("a")), -1);

    // Adding an active overlay restarts it on top.
    pack.sequencer.addOverlay(o);
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"end o", "reset o", "render o(p(a))"}));

    // Overlays lie over a fade too.
    pack.sequencer.changeScene(pack["b"], pack["f"]);
    pack.happened();
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"render o(p(f(a,b)))"}));

    // A finished overlay leaves in the frame that reports it.
    pack["p"]->finished = true;
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"render o(p(f(a,b)))", "end p"}));
    EXPECT_EQ(pack.sequencer.overlayCount(), 1);
    EXPECT_EQ(pack.sequencer.overlayAt(0), o);

    // Not active, not an overlay, not in the list: nothing happens.
    pack.sequencer.removeOverlay(p);
    pack.sequencer.addOverlay(pack.index("a"));
    pack.sequencer.addOverlay(99);
    pack.sequencer.addOverlay(-1);
    pack.sequencer.removeOverlay(99);
    EXPECT_TRUE(pack.happened().empty());
    pack.sequencer.removeOverlay(o);
    EXPECT_EQ(pack.happened(), Lines({"end o"}));
    EXPECT_EQ(pack.sequencer.overlayCount(), 0);

    EXPECT_EQ(
        sequencerLines(log),
        Lines({"Overlay Added [scenes\\o.zelt]", "Overlay Added [scenes\\p.zelt]",
               "Overlay Removed [scenes\\o.zelt]", "Overlay Added [scenes\\o.zelt]", "Fader Chosen [f]",
               "Scene Chosen [b]", "Overlay Removed [scenes\\p.zelt]", "Overlay Removed [scenes\\o.zelt]"}));
}

// A scene whose kind no longer fits its place (a reload can change it) stops
// the frame with an error naming it.
TEST_F(SequencerTest, ASceneOfTheWrongKindStopsTheFrame) {
    struct Case {
        const char* what;
        const char* scene;
        int kind;
        bool unnamed;
        const char* text; // the start of the error text
    } cases[] = {
        {"fade", "f", S, false, "Current fade is NOT of class [Fader] f"},
        {"current scene", "a", F, false, "Current scene is NOT of class [Scene] a"},
        {"next scene", "b", O, false, "Next scene is NOT of class [Scene] b"},
        {"unnamed current scene", "a", O, true, "Current scene is NOT of class [Scene] null"},
        {"overlay", "o", S, false, "Assert failed on  Sequencer "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack({{S, "a", 10}, {S, "b", 10}, {F, "f", 10}, {O, "o", 10}});
        pack.draws = {0, 0};
        pack.sequencer.step(0.02f);
        pack.sequencer.addOverlay(pack.index("o"));
        pack.sequencer.changeScene(pack["b"], pack["f"]);
        pack.sequencer.step(0.02f);
        pack[c.scene]->kind = c.kind;
        if (c.unnamed) pack[c.scene]->name.clear();
        pack.happened();
        try {
            pack.sequencer.step(0.02f);
            ADD_FAILURE() << "no error";
        } catch (const ZeltException& e) {
            EXPECT_EQ(std::string(e.text()).substr(0, std::strlen(c.text)), c.text);
        }
        EXPECT_TRUE(pack.happened().empty()) << "nothing rendered";
    }
}

TEST_F(SequencerTest, ErrorsOfRenderingPropagate) {
    Pack pack({{S, "a", 10}});
    pack["a"]->onRender = [] { throw ZeltException("VM", "Illegal Memory Access"); };
    pack.draws = {0, 0};
    try {
        pack.sequencer.step(0.02f);
        ADD_FAILURE() << "no error";
    } catch (const ZeltException& e) {
        EXPECT_STREQ(e.text(), "VM Illegal Memory Access");
    }
}

// A scene's script may force a change while the fade is drawing; that fade's
// end is then no longer the frame's to handle.
TEST_F(SequencerTest, AChangeForcedInsideTheFadesFrameIsKept) {
    Pack pack({{S, "a", 10}, {S, "b", 10}, {S, "c", 10}, {F, "f", 10}, {F, "g", 10}});
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f);
    pack.sequencer.changeScene(pack["b"], pack["f"]);
    pack["g"]->finished = true; // left from its last run
    pack["f"]->finished = true;
    pack["f"]->onRender = [&pack] {
        pack["f"]->onRender = nullptr;
        pack.draws = {0};
        pack.sequencer.changeScene(pack["c"], pack["g"]);
    };
    pack.happened();
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.state(), "b/c/g");
    EXPECT_EQ(pack.happened(), Lines({"render f(a,b)", "end a", "end f", "reset g", "reset c"}));
    pack["g"]->finished = false;
    pack.sequencer.step(0.02f);
    EXPECT_EQ(pack.happened(), Lines({"render g(b,c)"}));
}

TEST_F(SequencerTest, ShowsWhatIsOnScreen) {
    Pack pack(
        {{S, "a", 10}, {S, "b", 10}, {S, "c", 10}, {F, "f", 10}, {F, "g", 10}, {O, "o", 10}, {O, "p", 10}});
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f);
    pack.sequencer.changeScene(pack["b"], pack["f"]);
    pack.sequencer.addOverlay(pack.index("o"));
    for (const char* name : {"a", "b", "f", "o"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pack.sequencer.isShowing(pack[name]));
    }
    for (const char* name : {"c", "g", "p"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(pack.sequencer.isShowing(pack[name]));
    }
    EXPECT_FALSE(pack.sequencer.isShowing(nullptr));
}

} // namespace
