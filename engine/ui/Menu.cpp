/*
 * Builds the settings menu's pages: a main menu with a spinning glowing cube, pages read from menu
 * description files, an overlay picker, a scenes-and-fades weight editor and a sound page with a
 * live spectrum. Each of the five page classes is a CMenuPage, a frame and a text list slid in by
 * the fade level, and keys reach the list unless the page handles them first. Pages replace one
 * another through ui_.open and the factory functions at the end; Back rows open a fresh main menu.
 * Shared engine state (scene list, sequencer, settings, analyser, sound data) is read through
 * engine(), and each of these is checked for null before use.
 */
#include "ui/Menu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Engine.h"
#include "core/EngineApi.h"
#include "core/Log.h"
#include "core/Os.h"
#include "core/Settings.h"
#include "render/ListTex.h"
#include "render/ZeltGl.h"
#include "scene/SceneObject.h"
#include "script/ListScene.h"
#include "script/Script.h"
#include "script/Sequencer.h"
#include "sound/Analyse.h"
#include "ui/StartupScr.h"
#include "ui/UiDraw.h"
#include "ui/UserInterface.h"
#include "ui/Console.h"

static const char kUnit[] = "winMenu"; // the unit name in log lines, kept from its first release

namespace {

const char kPageCaption[] =
    "This window allows you to change Zelt's settings\nMost require Zelt to be restarted to take effect";

// A scene's "name", read as "null" when it has none.
const char* nameOf(const CSceneObject* scene) {
    // A null scene and a scene without a "name" both read as "null", so such scenes sort together.
    const char* name = scene ? scene->info("name") : nullptr;
    return name ? name : "null";
}

// Every entry of the scene list (of one kind, or all for KIND_NONE), sorted
// by name in byte order.
std::vector<CSceneObject*> sortedScenes(int kind) {
    std::vector<CSceneObject*> out;
    // Without a scene list the result is empty, and pages built from it show only their Back row.
    const ListScene* list = engine().listScene;
    if (!list) return out;
    for (int i = 0; i < list->getCount(); ++i) {
        CSceneObject* s = list->get(i);
        // Null entries are skipped and KIND_NONE keeps every kind.
        if (s && (kind == CSceneObject::KIND_NONE || s->type() == kind)) out.push_back(s);
    }
    // The stable sort keeps list order among equal names, for example two nameless scenes that
    // both read "null".
    std::stable_sort(out.begin(), out.end(), [](const CSceneObject* a, const CSceneObject* b) {
        return std::strcmp(nameOf(a), nameOf(b)) < 0;
    });
    return out;
}

int sceneIndex(const CSceneObject* scene) {
    const ListScene* list = engine().listScene;
    // -1 without a scene list; callers treat a negative index as "not in the list".
    return list ? list->indexOf(scene) : -1;
}

// A page: a frame and a list, slid in by its fade level.
class CMenuPage : public CWindow {
  public:
    // The member list is initialised from the parameter of the same name.
    CMenuPage(CUserInterface& ui, const CFrame& frame, const CTextList& list)
        : CWindow(ui, frame), list(list) {}
    void render(float f) override {
        // The page slides with f: at f = 1 it sits in place; at f = 0 it is shifted one unit to
        // the left.
        glTranslatef(f - 1.0f, 0.0f, 0.0f);
        frame.render(ui_.textures(), f);
        renderBeforeList(f);
        list.render(ui_.textures(), f);
        renderAfterList(f);
    }
    void key(int vk) override { list.key(vk); }

    CTextList list;

  protected:
    virtual void renderBeforeList(float f) { (void)f; }
    virtual void renderAfterList(float f) { (void)f; }
    // The selected row, when the list has it (an empty page acts on nothing).
    int selected() const {
        // Any selection outside the rows gives -1; an empty list (count 0) therefore always gives
        // -1.
        return list.selection >= 0 && list.selection < list.count() ? list.selection : -1;
    }
    void backToMain() { ui_.open(newMainMenu(ui_)); }
    // The selected item of a list of items followed by a "> Back" row, or -1
    // once the key is dealt with: nothing selected, or the Back row (Enter
    // goes back, other keys move).
    int selectedItem(int vk, size_t items) {
        // With 3 items, rows 0 to 2 are returned as they are; row 3 is Back, where Enter opens the
        // main menu and other keys move the list; both give -1.
        const int i = selected();
        if (i >= 0 && i < static_cast<int>(items)) return i;
        if (i == static_cast<int>(items) && vk == UI_KEY_RETURN)
            backToMain();
        else
            CMenuPage::key(vk);
        return -1;
    }
};

CFrame wideFrame(const char* title, const char* caption) {
    return CFrame(-1.0f, -0.5f, 2.0f, 1.0f, title, caption);
}
CTextList wideList() { return CTextList(-0.9f, -0.45f, 1.8f, 0.9f); }

// The cube's six faces, each with its corners counter-clockwise seen from outside.
void drawCube() {
    // Culling (see renderAfterList) depends on this winding.
    static const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
        {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
        {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    // Each face shows the whole texture.
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        for (int k = 0; k < 4; ++k) {
            glTexCoord2f(uv[k][0], uv[k][1]);
            glVertex3f(face[k][0], face[k][1], face[k][2]);
        }
    glEnd();
}

class MainMenu : public CMenuPage {
  public:
    // The values are row numbers, so they must follow the order of mainMenuRows: LOCK is row 0 and
    // EXIT row 9.
    enum { LOCK, SCENES, OVERLAY, SETTINGS, SOUND, CONSOLE, CREDITS, FULLSCREEN, BACK, EXIT };

    explicit MainMenu(CUserInterface& ui)
        : CMenuPage(
              ui,
              CFrame(-1.0f, -0.5f, 2.0f, 1.0f, "Zelt Options", "Use UP/DOWN to change and ENTER to select"),
              CTextList(-0.1f, -0.45f, 1.05f, 0.9f)) {
        // Only the first row's label depends on this; its position stays LOCK.
        bool locked = engine().sequencer && engine().sequencer->getLock();
        for (const std::string& row : mainMenuRows(locked))
            list.add(row.c_str());
        // Without a texture library cube_ and blur_ stay 0 and the cube is drawn untextured.
        if (ListTex* lib = engine().listTex) {
            cube_ = lib->load(0, "ui/zeltcube.jpg");
            blur_ = lib->load(0, "ui/zeltblur.png");
        }
    }
    ~MainMenu() override {
        // Unloads the same slot and paths the constructor loaded.
        if (ListTex* lib = engine().listTex) {
            lib->unload(0, "ui/zeltcube.jpg");
            lib->unload(0, "ui/zeltblur.png");
        }
    }

    void key(int vk) override {
        if (vk != UI_KEY_RETURN) return CMenuPage::key(vk);
        switch (selected()) {
        case LOCK:
            // Toggles the lock when there is a sequencer; the menu closes either way.
            if (CSequencer* seq = engine().sequencer) seq->setLock(!seq->getLock());
            ui_.closeActive();
            break;
        case SCENES:
            ui_.open(newScenesPage(ui_));
            break;
        case OVERLAY:
            ui_.open(newOverlayPage(ui_));
            break;
        case SETTINGS:
            ui_.open(newDescriptionPage(ui_, "menu"));
            break;
        case SOUND:
            ui_.open(newSoundPage(ui_));
            break;
        case CONSOLE:
            ui_.open(new CConsole(ui_));
            break;
        case CREDITS:
            ui_.open(new CCredits(ui_));
            break;
        case FULLSCREEN:
            // Only a request is stored here; the menu closes and the engine acts on it later.
            engine().pendingRequest = ENGINE_REQUEST_FULLSCREEN;
            ui_.closeActive();
            break;
        case BACK:
            ui_.closeActive();
            break;
        case EXIT:
            engine().pendingRequest = ENGINE_REQUEST_QUIT;
            ui_.closeActive();
            break;
        default:
            break;
        }
    }

  protected:
    void renderAfterList(float f) override {
        // Without the engine's api the time is 0 and the cube stands still.
        const float time = engine().api ? engine().api->time : 0.0f;
        glPushMatrix();
        glTranslatef(-0.5f, 0.0f, 0.0f);
        glScalef(0.5f, 0.5f, 0.5f);
        // A 45-degree perspective of aspect 1 from 0.1 to 4, onto the current matrix.
        const double top = 0.1 * std::tan(22.5 * 3.14159265358979 / 180.0);
        // glFrustum multiplies onto the matrix pushed above, so the projection is undone by
        // glPopMatrix.
        glFrustum(-top, top, -top, top, 0.1, 4.0);
        glTranslatef(0.0f, 0.0f, -3.0f);
        glScalef(0.5f, 0.5f, 0.5f);
        // Turns 80 degrees per unit of time about the cube's main diagonal.
        glRotatef(80.0f * time, 1.0f, 1.0f, 1.0f);

        // A convex cube with back faces culled has no overlapping faces left, so the depth test
        // can stay off.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, cube_);
        // The cube's alpha follows the page's fade.
        glColor4f(1.0f, 1.0f, 1.0f, f);
        drawCube();
        // The glow: the blurred face, added six more times, each a little larger.
        glBindTexture(GL_TEXTURE_2D, blur_);
        // Additive blending brightens wherever the glow layers overlap.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(1.0f, 1.0f, 1.0f, 0.2f * f);
        for (int i = 0; i < 6; ++i) {
            // The scales compound: the sixth copy is 1.03^6, about 1.19 times the cube.
            glScalef(1.03f, 1.03f, 1.03f);
            drawCube();
        }
        // Sets the usual alpha blending again for what draws after the page.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glPopMatrix();
    }

  private:
    unsigned cube_ = 0, blur_ = 0;
};

class DescriptionPage : public CMenuPage {
  public:
    DescriptionPage(CUserInterface& ui, const char* pageName)
        : CMenuPage(ui, wideFrame("", kPageCaption), wideList()) {
        // "menu" gives menuDir + "menu.txt"; a null name gives menuDir + ".txt".
        const std::string path = dataPaths().menuDir + (pageName ? pageName : "") + ".txt";
        std::string text;
        if (!readText(path, text)) {
            // On failure the title shows the path and the list stays empty, so selected() is -1
            // and keys only move the list.
            frame.setTitle(("Couldn't Load " + path).c_str());
            return;
        }
        MenuFile file = parseMenuFile(text);
        frame.setTitle(file.title.c_str());
        // Row i of the list is items_[i]; key() indexes items_ by the selected row and depends on
        // this.
        items_ = file.items;
        for (const MenuItem& item : items_)
            list.add(menuItemRow(item, engine().settings).c_str());
    }

    void key(int vk) override {
        const int i = selected();
        if (i < 0) return CMenuPage::key(vk);
        const MenuItem& item = items_[static_cast<size_t>(i)];
        if (vk == UI_KEY_RETURN) {
            if (item.type == "BACK") {
                backToMain();
            } else if (item.type == "GOTO") {
                // A GOTO's data is run as a script before the target page opens; its result is
                // logged.
                if (!item.data.empty()) {
                    logInfo(SRCPOS, "Script exec", item.data.c_str());
                    const std::string value = runEngineScript(item.data.c_str());
                    logInfo(SRCPOS, "Script result", value.c_str());
                }
                // Copied first: opening the next page ends this one, and item with it.
                const std::string target = item.target; // the page goes away with this
                ui_.open(newDescriptionPage(ui_, target.c_str()));
            }
            return;
        }
        if ((vk == UI_KEY_LEFT || vk == UI_KEY_RIGHT) && item.type == "CHOOSE") {
            if (CSettings* s = engine().settings) {
                // Steps the current choice index by one in the key's direction; chooseApply gets
                // the new index.
                const int index = chooseIndex(item.target, item.data, s) + (vk == UI_KEY_RIGHT ? 1 : -1);
                chooseApply(item.target, item.data, index, *s);
                // Rewrites only this row to show the new value.
                list.setLine(i, menuItemRow(item, s).c_str());
            }
            return;
        }
        CMenuPage::key(vk);
    }

  private:
    // Binary reading keeps each carriage return for the line cut.
    static bool readText(const std::string& enginePath, std::string& text) {
        // Binary mode keeps carriage returns, as the comment above says.
        FILE* f = os::openFile(enginePath.c_str(), "rb");
        if (!f) return false;
        char buf[4096];
        size_t n;
        // Reads 4096-byte chunks until fread returns 0, appending each to text.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        return true;
    }

    std::vector<MenuItem> items_;
};

class OverlayPage : public CMenuPage {
  public:
    explicit OverlayPage(CUserInterface& ui)
        : CMenuPage(
              ui,
              wideFrame("Overlay Selection",
                        "Here you can select effects to be applied after rendering.\n'( )' means 'not used', "
                        "'(n)' means used where 'n' is a number.\nPress Enter to add/remove overlays, Space "
                        "quickly removes."),
              wideList()),
          overlays_(sortedScenes(CSceneObject::KIND_OVERLAY)) {
        // One placeholder row per overlay plus one for Back (hence <=); rebuild fills them.
        for (size_t i = 0; i <= overlays_.size(); ++i)
            list.add("");
        rebuild();
    }

    void key(int vk) override {
        const int i = selectedItem(vk, overlays_.size());
        if (i < 0) return;
        CSequencer* seq = engine().sequencer;
        CSceneObject* overlay = overlays_[static_cast<size_t>(i)];
        const int index = sceneIndex(overlay);
        // Without a sequencer, or for an overlay missing from the scene list, the key goes to the
        // list.
        if (!seq || index < 0) return CMenuPage::key(vk);
        const bool active = seq->findOverlay(index) >= 0;
        if (vk == UI_KEY_RETURN) {
            // On an active overlay with "tweak_kill", Enter sets that tweak to 0 instead of
            // removing it; Space below removes at once.
            const char* kill = overlay->info("tweak_kill");
            if (!active)
                seq->addOverlay(index);
            else if (kill)
                overlay->setTweak(std::atoi(kill), 0.0f); // it ends itself
            else
                seq->removeOverlay(index);
        } else if (vk == UI_KEY_SPACE) {
            if (!active)
                seq->addOverlay(index);
            else
                seq->removeOverlay(index);
        } else {
            CMenuPage::key(vk);
        }
    }

  protected:
    // Rebuilt each frame, so rows follow overlays added or removed from elsewhere.
    void renderBeforeList(float) override { rebuild(); }

  private:
    void rebuild() {
        const CSequencer* seq = engine().sequencer;
        for (size_t i = 0; i < overlays_.size(); ++i) {
            const int index = sceneIndex(overlays_[i]);
            // -1 when there is no sequencer or the overlay is not in use.
            const int position = seq && index >= 0 ? seq->findOverlay(index) : -1;
            list.setLine(static_cast<int>(i), overlayRow(position, nameOf(overlays_[i])).c_str());
        }
        // The Back row is always last, matching selectedItem's items count.
        list.setLine(static_cast<int>(overlays_.size()), "> Back");
    }

    std::vector<CSceneObject*> overlays_;
};

class ScenesPage : public CMenuPage {
  public:
    explicit ScenesPage(CUserInterface& ui)
        : CMenuPage(ui,
                    wideFrame("Scenes & Fades",
                              "Left & Right change how often the effect occurs\nEnter uses the Effect"),
                    wideList()),
          scenes_(sortedScenes(CSceneObject::KIND_NONE)) {
        for (size_t i = 0; i < scenes_.size(); ++i)
            list.add(row(i).c_str());
        list.add("> Back");
    }

    void key(int vk) override {
        const int i = selectedItem(vk, scenes_.size());
        if (i < 0) return;
        CSequencer* seq = engine().sequencer;
        CSceneObject* scene = scenes_[static_cast<size_t>(i)];
        // With no sequencer every key just moves the list.
        if (!seq) return CMenuPage::key(vk);
        if (vk == UI_KEY_RETURN) {
            const int index = sceneIndex(scene);
            // Enter acts by kind: a scene starts with a random fade, a fade with a random scene,
            // an overlay is toggled.
            switch (scene->type()) {
            case CSceneObject::KIND_SCENE:
                seq->changeSceneRandomFade(scene);
                break;
            case CSceneObject::KIND_FADE:
                seq->changeFadeRandomScene(scene);
                break;
            case CSceneObject::KIND_OVERLAY:
                if (seq->findOverlay(index) >= 0)
                    seq->removeOverlay(index);
                else
                    seq->addOverlay(index);
                break;
            default:
                break;
            }
        } else if (vk == UI_KEY_LEFT || vk == UI_KEY_RIGHT) {
            if (CSettings* s = engine().settings) {
                const char* file = scene->info("file");
                // The weight is stored under "prefs/" plus the scene's "file", e.g. "prefs/null"
                // for a scene without one.
                const std::string key = std::string("prefs/") + (file ? file : "null");
                // Steps from the sequencer's current weight, up for Right and down for Left.
                s->setFloat(key.c_str(), stepWeight(seq->weight(scene), vk == UI_KEY_RIGHT));
                list.setLine(i, row(static_cast<size_t>(i)).c_str());
            }
        } else {
            CMenuPage::key(vk);
        }
    }

  private:
    std::string row(size_t i) const {
        const CSceneObject* s = scenes_[i];
        const CSequencer* seq = engine().sequencer;
        // Without a sequencer each row shows a weight of 10.
        return scenesRow(s->type(), nameOf(s), seq ? seq->weight(s) : 10.0f);
    }
    std::vector<CSceneObject*> scenes_;
};

class SoundPage : public CMenuPage {
  public:
    explicit SoundPage(CUserInterface& ui)
        : CMenuPage(ui, CFrame(-1.0f, -0.9f, 2.0f, 1.8f, "Sound Settings", ""),
                    CTextList(-0.9f, -0.9f, 1.8f, 0.7f)) {
        const CSettings* s = engine().settings;
        // Rows 0 to SOUND_ROWS - 1 are the settings, then a blank row and "Back".
        for (int i = 0; i < SOUND_ROWS; ++i) {
            const SoundRow& r = soundRows()[i];
            list.add(soundRowText(r.label, s ? s->getFloat(r.key, 0.0f) : 0.0f).c_str());
        }
        list.add("");
        list.add("Back");
    }

    void key(int vk) override {
        const int i = selected();
        // Left and Right on a setting row step it and redraw that row with the value soundRowStep
        // returns.
        if (i >= 0 && i < SOUND_ROWS && (vk == UI_KEY_LEFT || vk == UI_KEY_RIGHT)) {
            if (CSettings* s = engine().settings) {
                const SoundRow& r = soundRows()[i];
                const float v = soundRowStep(r, vk == UI_KEY_RIGHT, *s);
                list.setLine(i, soundRowText(r.label, v).c_str());
            }
            return;
        }
        if (i == SOUND_BACK_ROW && vk == UI_KEY_RETURN) return backToMain();
        CMenuPage::key(vk);
    }

  protected:
    // The live sound: the spectrum in 48 bars, the three bands' limits and
    // their levels, over the list's width.
    void renderBeforeList(float f) override {
        const float* sound = engine().soundData;
        // Without sound data only the list is drawn.
        if (!sound) return;
        glPushMatrix();
        glTranslatef(-0.9f, 0.1f, 0.0f);
        // Maps x from 0..1 onto the list's width, -0.9 to 0.9.
        glScalef(1.8f, 1.0f, 1.0f);

        glColor4f(1.0f, 1.0f, 1.0f, 0.5f * f);
        for (int bar = 0; bar < 48; ++bar) {
            float sum = 0.0f;
            int n = 0;
            for (int b = 0; b < 512; ++b)
                if (48 * b / 512 == bar) {
                    sum += sound[SOUND_SPEC_LEFT + b] + sound[SOUND_SPEC_RIGHT + b];
                    // Each bar averages the left and right spectra together, so n counts two
                    // values per bin.
                    n += 2;
                }
            float m = n ? sum / static_cast<float>(n) : 0.0f;
            if (m > 1.5f) m = 1.0f;
            // Each bar fills three quarters of its 1/48 slot, leaving a gap, and is half the mean
            // value high.
            drawRect(static_cast<float>(bar) / 48.0f, 0.0f, (static_cast<float>(bar) + 0.75f) / 48.0f,
                     0.5f * m);
        }

        float mins[3], maxs[3];
        bandLimits(mins, maxs);
        const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int band = 0; band < 3; ++band) {
            glColor4f(colours[band][0], colours[band][1], colours[band][2], 0.5f * f);
            const float y0 = -0.05f - 0.05f * static_cast<float>(band);
            // Band limits are bin numbers, so dividing by 512 puts them under the matching
            // spectrum bars; the three bands stack downward 0.05 apart.
            drawRect(mins[band] / 512.0f, y0 - 0.05f, maxs[band] / 512.0f, y0);
        }
        for (int band = 0; band < 3; ++band) {
            // The level is halved and clamped to -1..1, e.g. 3.0 becomes 1.0; negative levels draw
            // downward from -0.6.
            float level = 0.5f * sound[SOUND_BAND_A + band];
            level = std::max(-1.0f, std::min(1.0f, level));
            glColor4f(colours[band][0], colours[band][1], colours[band][2], 0.75f * f);
            // The three level bars stand side by side at 0.7, 0.8 and 0.9.
            const float x0 = 0.7f + 0.1f * static_cast<float>(band);
            drawRect(x0, -0.6f, x0 + 0.1f, -0.6f + 0.3f * level);
        }
        glPopMatrix();
    }

  private:
    static void bandLimits(float mins[3], float maxs[3]) {
        // The live analyser's limits are used first, then the saved settings, then 0.
        if (const CAnalyse* a = engine().analyse) {
            for (int b = 0; b < 3; ++b) {
                mins[b] = a->bands().min[b];
                maxs[b] = a->bands().max[b];
            }
            return;
        }
        const CSettings* s = engine().settings;
        const char* minKeys[3] = {"sound/sounda_min", "sound/soundb_min", "sound/soundc_min"};
        const char* maxKeys[3] = {"sound/sounda_max", "sound/soundb_max", "sound/soundc_max"};
        for (int b = 0; b < 3; ++b) {
            mins[b] = s ? s->getFloat(minKeys[b], 0.0f) : 0.0f;
            maxs[b] = s ? s->getFloat(maxKeys[b], 0.0f) : 0.0f;
        }
    }
};

} // namespace

std::vector<std::string> mainMenuRows(bool locked) {
    // The order must match MainMenu's enum; only the first label changes with the lock.
    return {locked ? "Unlock Scene" : "Lock Scene",
            "Scene & Fade",
            "Overlay",
            "Settings",
            "Sound",
            "Console",
            "Credits",
            "Toggle Fullscreen",
            "Back",
            "Exit"};
}

// Each factory builds a fresh page; MainMenu and the pages reach one another only through these.
CWindow* newMainMenu(CUserInterface& ui) { return new MainMenu(ui); }
CWindow* newDescriptionPage(CUserInterface& ui, const char* pageName) {
    return new DescriptionPage(ui, pageName);
}
CWindow* newOverlayPage(CUserInterface& ui) { return new OverlayPage(ui); }
CWindow* newScenesPage(CUserInterface& ui) { return new ScenesPage(ui); }
CWindow* newSoundPage(CUserInterface& ui) { return new SoundPage(ui); }
