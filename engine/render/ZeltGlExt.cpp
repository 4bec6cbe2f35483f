/*
 * Fills the engine-wide GlExtensions through a GlExtSource. The WGL side comes first, where each
 * missing function or extension only clears pbuffersPossible; GL_ARB_multitexture follows and is
 * required. chooseRenderTexImplementation then combines pbuffersPossible with the "gl/pbuffer"
 * setting into usePbuffers, which RenderTex reads when it is made. loadGlExtensions must therefore
 * run before that choice for the choice to see pixel buffers as possible.
 */
#include "render/ZeltGlExt.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"

#include <cstring>
#include <string>

static const char kUnit[] = "ZeltGlExt";

namespace {

const char kCardMissingFeatures[] = "Your Video card may not have the features required to run Zelt";
const char kCardLacksFeatures[] = "Your Video card does not have the features required to run Zelt";
const char kCardSucks[] = "Your Video card sucks";
const char kCardSucksPbuffer[] = "Your Video card sucks."; // the pbuffer warning's own text

struct ProcSlot {
    const char* name;
    void** slot;
};

// Looks every function up; true when all were found.
bool lookUp(GlExtSource& source, const ProcSlot* procs, int count) {
    // Every slot is written even after a miss, so a missing function is left null rather than
    // keeping an earlier value.
    bool all = true;
    for (int i = 0; i < count; ++i) {
        *procs[i].slot = source.procAddress(procs[i].name);
        if (!*procs[i].slot) all = false;
    }
    return all;
}

bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// A piece ends at the first blank more than 40 characters after its start;
// what follows the last piece is the last line (none when nothing follows).
void logInPieces(const char* label, const char* text) {
    const std::string s(text);
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A text with no blank far enough in stays one piece, however long.
        if (s[i] == ' ' && i - start > 40) {
            logInfo(SRCPOS, label, s.substr(start, i - start).c_str());
            start = i + 1;
        }
    }
    if (start < s.size()) logInfo(SRCPOS, label, s.substr(start).c_str());
}

// Steps 2 to 6: the WGL side, which only decides whether pixel buffers are possible.
void loadWglExtensions(GlExtSource& source, GlExtensions& ext) {
    ext.wglGetExtensionsStringARB = source.procAddress("wglGetExtensionsStringARB");
    const char* wgl = nullptr;
    if (!ext.wglGetExtensionsStringARB)
        logWarn(SRCPOS, "Unable to get address for wglGetExtensionsStringARB!", kCardMissingFeatures);
    else
        wgl = source.wglExtensionString(ext.wglGetExtensionsStringARB);
    // Without the string nothing below is looked up, so the other WGL slots keep the null that the
    // reset in loadGlExtensions gave them.
    if (!wgl) {
        logWarn(SRCPOS, "Invalid Extension string Returned", "Your Video card is shit");
        ext.pbuffersPossible = false;
        return;
    }
    logInPieces("WGL Extension Strings ", wgl);

    const ProcSlot pbuffer[] = {{"wglCreatePbufferARB", &ext.wglCreatePbufferARB},
                                {"wglGetPbufferDCARB", &ext.wglGetPbufferDCARB},
                                {"wglReleasePbufferDCARB", &ext.wglReleasePbufferDCARB},
                                {"wglDestroyPbufferARB", &ext.wglDestroyPbufferARB},
                                {"wglQueryPbufferARB", &ext.wglQueryPbufferARB}};
    const ProcSlot pixelFormat[] = {{"wglGetPixelFormatAttribivARB", &ext.wglGetPixelFormatAttribivARB},
                                    {"wglGetPixelFormatAttribfvARB", &ext.wglGetPixelFormatAttribfvARB},
                                    {"wglChoosePixelFormatARB", &ext.wglChoosePixelFormatARB}};
    const ProcSlot renderTexture[] = {{"wglBindTexImageARB", &ext.wglBindTexImageARB},
                                      {"wglReleaseTexImageARB", &ext.wglReleaseTexImageARB},
                                      {"wglSetPbufferAttribARB", &ext.wglSetPbufferAttribARB}};
    // Each extension that pixel buffers need: its functions, and the detail of
    // the warning when the extension is not listed at all.
    const struct {
        const char* name;
        const ProcSlot* procs;
        int count;
        const char* absentDetail;
    } needed[] = {{"WGL_ARB_pbuffer", pbuffer, 5, kCardSucksPbuffer},
                  {"WGL_ARB_pixel_format", pixelFormat, 3, kCardSucks},
                  {"WGL_ARB_render_texture", renderTexture, 3, kCardSucks}};
    // The loop does not stop at the first failure: each missing extension gets its own warning,
    // and any one of them rules pixel buffers out.
    for (const auto& n : needed) {
        if (!contains(wgl, n.name)) {
            logWarn(SRCPOS, (std::string(n.name) + " extension was not found").c_str(), n.absentDetail);
            ext.pbuffersPossible = false;
        } else if (!lookUp(source, n.procs, n.count)) {
            logWarn(SRCPOS, ("One or more " + std::string(n.name) + " functions were not found").c_str(),
                    kCardSucks);
            ext.pbuffersPossible = false;
        }
    }
}

} // namespace

GlExtensions& glExt() {
    // A function-local static, made on first call and shared by the loader and every reader.
    static GlExtensions state;
    return state;
}

void loadGlExtensions(GlExtSource& source) {
    GlExtensions& ext = glExt();
    // usePbuffers is carried across the reset because it is chosen separately; pbuffersPossible
    // starts true and only the WGL step can clear it.
    const bool use = ext.usePbuffers;
    ext = GlExtensions(); // nothing of an earlier context survives
    ext.usePbuffers = use;
    ext.pbuffersPossible = true;
    logInfo(SRCPOS, "Loading OpenGL Extensions...");

    loadWglExtensions(source, ext);

    const char* gl = source.glExtensionString();
    if (!gl) logFatal(SRCPOS, "GL Extension String not recieved", kCardMissingFeatures);
    logInPieces("GL  Extension Strings ", gl);

    if (!contains(gl, "GL_ARB_multitexture"))
        logFatal(SRCPOS, "GL_ARB_multitexture extension was not found", kCardLacksFeatures);
    // All three are looked up and checked before the typed slots are set.
    void* active = source.procAddress("glActiveTextureARB");
    void* texCoord = source.procAddress("glMultiTexCoord2fARB");
    void* clientActive = source.procAddress("glClientActiveTextureARB");
    if (!active || !texCoord || !clientActive)
        logFatal(SRCPOS, "One or more GL_ARB_multitexture functions were not found", kCardLacksFeatures);
    ext.glActiveTextureARB = reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(active);
    ext.glMultiTexCoord2fARB = reinterpret_cast<PFNGLMULTITEXCOORD2FARBPROC>(texCoord);
    ext.glClientActiveTextureARB = reinterpret_cast<PFNGLCLIENTACTIVETEXTUREARBPROC>(clientActive);
}

bool pbuffersPossible() { return glExt().pbuffersPossible; }
void setUsePbuffers(bool use) { glExt().usePbuffers = use; }
bool usePbuffers() { return glExt().usePbuffers; }

void chooseRenderTexImplementation() {
    // Shadows the file's kUnit so this step logs under the unit name given here.
    static const char kUnit[] = "Zelt"; // a step of winInit
    const CSettings* settings = engine().settings;
    // No settings, or a "gl/pbuffer" of 0, gives the copy implementation even where pixel buffers
    // are possible.
    const int wanted = settings ? settings->getInt("gl/pbuffer", 0) : 0;
    setUsePbuffers(pbuffersPossible() && wanted != 0);
    logInfo(SRCPOS, usePbuffers() ? "USING PBUFFERS" : "USING GLCOPYTEXIMAGE");
}
