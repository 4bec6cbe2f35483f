#pragma once
// The parts every interface window is made of: the window itself (fade level,
// open flag and frame), the framed panel with its title and caption, the
// scrolling text list with its selection, and the one-line text editor.
// Coordinates are screen units (the shorter screen axis spans -1 to 1), the
// lower left corner first.
#include <string>
#include <vector>

class CUserInterface;

// The font and frame textures the parts draw with (the interface's own).
struct UiTextures {
    unsigned font = 0;
    unsigned frame = 0;
};

class CFrame {
  public:
    enum { TITLE_MAX = 127 };
    CFrame(float x, float y, float width, float height, const char* title = "-= ? =-",
           const char* caption = "");
    void setTitle(const char* title); // cut to 127 characters
    void setCaption(const char* caption) { caption_ = caption ? caption : ""; }
    const std::string& title() const { return title_; }
    const std::string& caption() const { return caption_; }
    // The nine regions of the frame texture, the title and the caption, with alpha f.
    void render(const UiTextures& tex, float f) const;

    float x, y, width, height;

  private:
    std::string title_;
    std::string caption_;
};

// One of the nine parts of a frame: the quad and its texture region.
struct FrameRegion {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};
// The nine regions of a frame (border 0.1 wide), bottom row first, left to right.
void frameRegions(float x, float y, float width, float height, FrameRegion out[9]);

class CTextList {
  public:
    enum { LINE_MAX = 255 };
    CTextList(float x, float y, float width, float height, float scale = 0.05f);
    virtual ~CTextList() = default;

    virtual void render(const UiTextures& tex, float f);
    // Page Up, Page Down, Up and Down move the selection; other keys do nothing.
    virtual void key(int vk);

    void add(const char* line); // cut to 255 characters
    void setLine(int i, const char* line);
    // A full list: every line moves up one place and the last becomes the text.
    void appendFull(const char* line);
    void clear();

    int count() const { return static_cast<int>(lines_.size()); }
    const std::string& line(int i) const { return lines_[static_cast<size_t>(i)]; }

    float x, y, width, height;
    int selection = 0;
    int first = 0;   // the first visible line
    int visible = 0; // lines that fit: height / scale, truncated
    float scale;

    // The visible count of a list of this height and scale (single precision).
    static int visibleLines(float height, float scale);
    // How many characters of a line are drawn in a list this wide.
    static int lineChars(float width, float scale);
    // Brings the first visible line to the selection (what render does first).
    void scrollToSelection();

  private:
    std::vector<std::string> lines_;
};

class CEditLine {
  public:
    enum { TEXT_MAX = 254 };
    CEditLine(float x, float y, float width, float height, float scale = 0.05f);
    virtual ~CEditLine() = default;

    virtual void render(const UiTextures& tex, float f);
    // Backspace, End, Home, Left, Right.
    virtual void key(int vk);
    // A character of code 32 or more (as a signed byte) goes in at the cursor.
    virtual void onChar(char c);

    void setText(const char* text); // cursor at the end
    const std::string& text() const { return text_; }

    float x, y, width, height;
    int cursor = 0;
    float scale;

  private:
    std::string text_;
};

// A menu page, the console or the credits. It draws itself with the fade
// level it is given; the interface moves the level and deletes the window once
// it is closed and faded out.
class CWindow {
  public:
    explicit CWindow(CUserInterface& ui, const CFrame& frame) : frame(frame), ui_(ui) {}
    virtual ~CWindow() = default;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    virtual bool isDead() const { return !open && fade <= 0.0f; }
    virtual void render(float f) { (void)f; }
    virtual void key(int vk) { (void)vk; }
    virtual void onChar(char c) { (void)c; }

    // Open windows appear in an eighth of a second, closed ones vanish in one.
    void updateFade(float frameTime);

    float fade = 0.0f; // 0 hidden, 1 fully shown
    bool open = false;
    CFrame frame;

  protected:
    CUserInterface& ui_;
};
