// The scene commands over the engine's scene list and sequencer, and the
// default bindings that use them.
#include "tests/script/ScriptFixture.h"
#include "tests/script/SequencerSupport.h"

#include "script/SequencerHost.h"
#include "tests/support/FatalTrap.h"

namespace {

typedef std::vector<std::string> Lines;

const std::string kNull = "SCRIPT ERROR : NULL RETURNED";

// List order sets the indexes the cases use: a 0, b 1, f 2, Sound Check 3, c 4, g 5, t 6.
class SequencerHostTest : public ScriptFixture {
  protected:
    // a b c scenes, f g fades, "Sound Check" an overlay, t a second overlay.
    Pack pack{{{S, "a", 10},
               {S, "b", 10},
               {F, "f", 10},
               {O, "Sound Check", 10},
               {S, "c", 30},
               {F, "g", 10},
               {O, "t", 10}}};
    SequencerHost host;

    // The base setup runs first. Then the engine is pointed at this pack's list and sequencer, and
    // the host is installed so the scene commands reach them.
    void SetUp() override {
        ScriptFixture::SetUp();
        engine().listScene = &pack.list;
        engine().sequencer = &pack.sequencer;
        script.setHost(&host);
    }
    std::string run(const char* line) { return script.run(line); }
};

TEST_F(SequencerHostTest, ListAndSequencerCommands) {
    // The first draw, 0, picks a, the first scene by weight. The second, 0, gives the shortest
    // play time, half of a's weight of 10, which is 5 s.
    pack.draws = {0, 0}; // a, 5 s
    pack.sequencer.step(0.02f);
    // Empties the journal so the final check sees only what the commands did.
    pack.happened();
    // addoverlay(0) fails because a is a scene, and removeoverlay(2) fails because f is a fade.
    // Removing the inactive Sound Check a second time still returns "ok" and journals nothing.
    // changescene needs a scene first and a fade second, so (1,0) and (2,5) fail while (1,5) fades
    // b in through g.
    ScriptCase cases[] = {
        {"getcount()", "7", {}},
        {"getinf([1],[name])", "b", {}},
        {"getinf([3],[filename])", "scenes\\Sound Check.zelt", {}},
        {"getinf([0],[author])", "", {}},
        {"getinf([7],[name])", "?", {kNull + " [getinf(7,name)]"}},
        {"getcurrentscene()", "0", {}},
        {"getlock()", "0", {}},
        {"setlock([1])", "ok", {}},
        {"getlock()", "1", {}},
        {"find([name],[SOUND CHECK])", "3", {}},
        {"addoverlay([3])", "ok", {}},
        {"addoverlay([6])", "ok", {}},
        {"getoverlay([0])", "3", {}},
        {"getoverlay([1])", "6", {}},
        {"getoverlay([2])", "-1", {}},
        {"findoverlay([6])", "1", {}},
        {"findoverlay([1])", "-1", {}},
        {"addoverlay([0])", "?", {kNull + " [addoverlay(0)]"}},
        {"removeoverlay([3])", "ok", {}},
        {"getoverlay([0])", "6", {}},
        {"removeoverlay([3])", "ok", {}},
        {"removeoverlay([2])", "?", {kNull + " [removeoverlay(2)]"}},
        {"changescene([1],[0])", "?", {kNull + " [changescene(1,0)]"}},
        {"changescene([2],[5])", "?", {kNull + " [changescene(2,5)]"}},
        {"changescene([1],[5])", "ok", {}},
        {"getcurrentscene()", "1", {}}, // the scene faded to
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
    // a stays current: the forced change only sets b as next and g as the fade, and the lock set
    // earlier does not stop it.
    EXPECT_EQ(pack.state(), "a/b/g");
    EXPECT_EQ(pack.happened(),
              Lines({"reset Sound Check", "reset t", "end Sound Check", "reset g", "reset b"}));
}

// Random choices by weight, never the scene on screen, never the running fade.
TEST_F(SequencerHostTest, RandomSceneAndFade) {
    // With scene weights 10, 10 and 30 (total 50), draw 0 falls in a's share and draw 32767 lands
    // on c at index 4. With fade weights 10 and 10, draws 0 and 32767 give f (2) and g (5).
    struct Case {
        int draw;
        const char* line;
        const char* value;
    } cases[] = {
        {0, "randomscene()", "0"},
        {32767, "randomscene()", "4"},
        {0, "randomfade()", "2"},
        {32767, "randomfade()", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.draw));
        pack.draws = {c.draw};
        EXPECT_EQ(run(c.line), c.value);
    }
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f); // a
    pack.draws = {0};
    // With a excluded, b takes the bottom of the range.
    EXPECT_EQ(run("randomscene()"), "1") << "a is on screen";
    pack.draws = {0};
    pack.sequencer.changeScene(pack["b"], pack["f"]);
    // The running f is excluded, which leaves g at index 5 as the only fade.
    EXPECT_EQ(run("randomfade()"), "5") << "f is running";

    Pack lonely({{S, "a", 10}, {F, "f", 0}});
    engine().listScene = &lonely.list;
    engine().sequencer = &lonely.sequencer;
    lonely.draws = {0, 0, 0};
    lonely.sequencer.step(0.02f);
    // a is current and f weighs 0, so neither command has a candidate. The queue still ends empty.
    expectCase(script, {"randomscene()", "?", {kNull + " [randomscene()]"}});
    expectCase(script, {"randomfade()", "?", {kNull + " [randomfade()]"}});
    EXPECT_TRUE(lonely.draws.empty());
}

// F4: unlock, then change to a random scene through a random fade.
TEST_F(SequencerHostTest, F4BindingChangesThroughARandomFade) {
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f);
    run("setlock([1])");
    pack.happened();
    LogCapture log;
    // Arguments are evaluated left to right, so randomscene takes 32767 first. Among b (10) and c
    // (30) that gives c, and then 0 picks f.
    pack.draws = {32767, 0}; // c, f
    EXPECT_EQ(run("setlock([0]);changescene(randomscene(),randomfade())"), "ok");
    EXPECT_FALSE(pack.sequencer.getLock());
    EXPECT_EQ(pack.state(), "a/c/f");
    EXPECT_EQ(sequencerLines(log), Lines({"Fader Chosen [f]", "Scene Chosen [c]"}));
    pack.sequencer.step(0.02f);
    // The change takes effect on the next step: the fade and the new scene are reset, then the
    // fade renders between a and c.
    EXPECT_EQ(pack.happened(), Lines({"reset f", "reset c", "render f(a,c)"}));

    // With nothing to change to, the binding changes nothing.
    Pack lonely({{S, "a", 10}, {F, "f", 10}});
    engine().listScene = &lonely.list;
    engine().sequencer = &lonely.sequencer;
    lonely.draws = {0, 0};
    lonely.sequencer.step(0.02f);
    lonely.draws = {0};
    // randomscene finds nothing because a is current, so changescene receives "?" and leaves the
    // state alone.
    EXPECT_EQ(run("setlock([0]);changescene(randomscene(),randomfade())"), "?");
    EXPECT_EQ(lonely.state(), "a/none/none");
}

// ZELT_START: the overlay named "Sound Check" is switched on when there is one.
TEST_F(SequencerHostTest, StartBindingSwitchesOnTheSoundCheck) {
    LogCapture log;
    EXPECT_EQ(run("addoverlay(find([name],[Sound Check]))"), "ok");
    EXPECT_EQ(pack.sequencer.overlayAt(0), 3);
    EXPECT_EQ(sequencerLines(log), Lines({"Overlay Added [scenes\\Sound Check.zelt]"}));

    Pack without({{S, "a", 10}, {O, "Level", 10}});
    engine().listScene = &without.list;
    engine().sequencer = &without.sequencer;
    // find fails here, so addoverlay gets "?" and adds nothing, rather than acting on index 0.
    EXPECT_EQ(run("addoverlay(find([name],[Sound Check]))"), "?");
    EXPECT_EQ(without.sequencer.overlayCount(), 0) << "a failed find never acts on entry 0";
}

// Before start-up made them and after shut-down killed them, the commands fail.
TEST_F(SequencerHostTest, AbsentListOrSequencerFailsTheCommands) {
    const char* lines[] = {"getcount()",      "getinf([0],[name])", "randomscene()",       "randomfade()",
                           "setlock([1])",    "getlock()",          "getcurrentscene()",   "addoverlay([3])",
                           "getoverlay([0])", "findoverlay([3])",   "changescene([0],[2])"};
    // Without a sequencer, the sequencer commands fail but getcount still answers from the list.
    engine().sequencer = nullptr;
    for (const char* line : {"setlock([1])", "getlock()", "randomscene()", "getcurrentscene()",
                             "addoverlay([3])", "changescene([0],[2])", "getoverlay([0])"}) {
        SCOPED_TRACE(std::string("no sequencer: ") + line);
        EXPECT_EQ(run(line), "?");
    }
    EXPECT_EQ(run("getcount()"), "7");
    // Without a list, every command fails, including the sequencer ones. The checks after the loop
    // show that setlock and addoverlay left no trace.
    engine().listScene = nullptr;
    engine().sequencer = &pack.sequencer;
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("no list: ") + line);
        EXPECT_EQ(run(line), "?");
    }
    EXPECT_EQ(pack.sequencer.overlayCount(), 0);
    EXPECT_FALSE(pack.sequencer.getLock());
}

TEST_F(SequencerHostTest, NoSceneYetIsMinusOne) {
    // Before any step there is no current scene or overlay, and both read as -1 rather than
    // failing.
    EXPECT_EQ(run("getcurrentscene()"), "-1");
    EXPECT_EQ(run("getoverlay([0])"), "-1");
}

// Tweaks reach the entry's program; an entry whose program or modules are
// running, or whose tweak faults, fails the command instead.
TEST_F(SequencerHostTest, TweaksReachTheEntryUnlessItIsRunning) {
    // The arguments are list index, tweak index and value. An unset tweak reads back as "0.", and
    // an index past the list fails.
    ScriptCase cases[] = {
        {"settweak([1],[0],[2.5])", "ok", {}},
        {"gettweak([1],[0])", "2.5", {}},
        {"gettweak([1],[3])", "0.", {}},
        {"gettweak([9],[0])", "?", {kNull + " [gettweak(9,0)]"}},
    };
    for (const ScriptCase& c : cases)
        expectCase(script, c);
    EXPECT_FLOAT_EQ(pack["b"]->tweaks[0], 2.5f);

    // A busy entry refuses both reading and writing, and the stored value stays 2.5.
    pack["b"]->busyNow = true;
    expectCase(script, {"gettweak([1],[0])", "?", {kNull + " [gettweak(1,0)]"}});
    expectCase(script, {"settweak([1],[0],[9])", "?", {kNull + " [settweak(1,0,9)]"}});
    EXPECT_FLOAT_EQ(pack["b"]->tweaks[0], 2.5f);
    pack["b"]->busyNow = false;

    pack["b"]->tweakError = true;
    float value = 0;
    LogCapture log;
    // Called directly, the host returns false on a faulting tweak and logs one line per call, with
    // the fault's text after '>'.
    EXPECT_FALSE(host.getTweak(1, 0, value));
    EXPECT_FALSE(host.setTweak(1, 0, 1.0f));
    Lines lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(lines[0].find('>')), ">Tweak failed [VM Illegal Memory Access]");
}

// reload: an entry on screen is ended before and reset after; an entry that
// is running refuses; a load error is fatal and names the file.
TEST_F(SequencerHostTest, ReloadKeepsTheSequenceInStep) {
    pack.draws = {0, 0};
    pack.sequencer.step(0.02f); // a on screen
    pack.happened();
    // a is on screen, so it is ended before the reload and reset after it. b is not showing and is
    // only reloaded. The state is unchanged.
    EXPECT_EQ(run("reload([0])"), "ok");
    EXPECT_EQ(run("reload([1])"), "ok");
    EXPECT_EQ(pack.happened(), Lines({"end a", "reload a", "reset a", "reload b"}));
    EXPECT_EQ(pack.state(), "a/none/none");

    pack["b"]->busyNow = true;
    expectCase(script, {"reload([1])", "?", {kNull + " [reload(1)]"}});
    EXPECT_TRUE(pack.happened().empty());
    pack["b"]->busyNow = false;
    EXPECT_EQ(run("reload([7])"), "?");

    // A load error does not return a failure. It ends through the fatal path, which FatalTrap
    // turns into a FatalEnd exception carrying the message text.
    pack["c"]->reloadError = true;
    FatalTrap fatal;
    EXPECT_THROW(host.reloadScene(pack.index("c")), FatalEnd);
    EXPECT_EQ(fatal.text,
              "Exception Caught :Could not Open File scenes\\c.zelt\n-----------\nscenes\\c.zelt");
}

} // namespace
