// Plinthe Config's dialog driven by messages, against the registry and a band
// hosted inside a stand-in taskbar.
#include "toolbar-config/ConfigDialog.h"
#include "tests/toolbar/DeskbandTestSupport.h"
#include "MarloDeskband_h.h"
#include "toolbar-config/resource.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <string>

using namespace deskband_test;

namespace {

// Display names in button table order; shown() and hidden() use the same index both to pick the
// name and as the expected image index, so the row's text and icon must agree.
const char* const kDisplayNames[11] = {"Previous Track",       "Play Pause",       "Stop",
                                       "Next Track",           "Open File",        "Jump to File",
                                       "Toggle Main Window",   "Toggle Equalizer", "Toggle Play List",
                                       "Toggle Visualization", "Track Info"};

// One list-view row as read back by rows(): first-column text, second-column text and the image
// index, which is -1 for a row with no text.
struct Row {
    std::string name;
    std::string visible;
    int image;
    // All three fields take part, so EXPECT_EQ on whole vectors of rows catches a wrong name, a
    // wrong visibility or a wrong icon.
    bool operator==(const Row& o) const { return name == o.name && visible == o.visible && image == o.image; }
};

// Lets gtest print a mismatched Row as {name, visible, image} instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.name << ", " << r.visible << ", " << r.image << "}";
}

// The expected row for a table row shown or hidden.
Row shown(int tableRow) { return {kDisplayNames[tableRow], "Shown", tableRow}; }
// Same as shown() with "Hidden" in the second column; the image still follows the table row, not
// the list position.
Row hidden(int tableRow) { return {kDisplayNames[tableRow], "Hidden", tableRow}; }

class ConfigTest : public ::testing::Test {
  protected:
    // Registers the list-view and bar control classes once for the whole suite, before any dialog
    // is created, because the dialog template names a SysListView32 control.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc = {};
        icc.dwSize = sizeof icc;
        icc.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES;
        InitCommonControlsEx(&icc);
    }

    // Every test starts from the default eleven-value layout in the registry; tests that need
    // another state overwrite it or delete the key afterwards.
    void SetUp() override { writeLayout(std::vector<DWORD>(kDefaultLayout, kDefaultLayout + 11)); }
    // The dialog is modeless and owned by the fixture, so a test that leaves it open has it
    // destroyed here, and the pump lets the destruction messages run before the next test.
    void TearDown() override {
        if (dialog_.hwnd()) DestroyWindow(dialog_.hwnd());
        pump();
    }

    // Creates the dialog with no owner and pumps once so initialisation has filled the list before
    // a test reads it; returns null if creation fails.
    HWND open() {
        HWND hwnd = dialog_.createModeless(GetModuleHandleW(nullptr), nullptr);
        pump();
        return hwnd;
    }
    HWND list() { return GetDlgItem(dialog_.hwnd(), IDC_BUTTON_LIST); }

    // Reads the list through messages only: LVM_GETITEMA gives the first column and the image,
    // LVM_GETITEMTEXTA with iSubItem 1 gives the second column.
    std::vector<Row> rows() {
        std::vector<Row> out;
        int n = static_cast<int>(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // Zeroed buffers make a row the control leaves untouched read back as empty strings.
            char name[64] = {}, visible[64] = {};
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = i;
            item.pszText = name;
            item.cchTextMax = sizeof name;
            SendMessageA(list(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            LVITEMA sub = {};
            sub.iSubItem = 1;
            sub.pszText = visible;
            sub.cchTextMax = sizeof visible;
            SendMessageA(list(), LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&sub));
            // A row with no name reports image -1, so empty rows compare equal to {"", "", -1}
            // whatever image index the control holds for them.
            out.push_back({name, visible, name[0] ? item.iImage : -1});
        }
        return out;
    }

    // Marks a row the way a mouse click does: selected, marked, NM_CLICK.
    void clickRow(int index) {
        // Select and focus the item first, then set the selection mark, because Up and Down are
        // checked against LVM_GETSELECTIONMARK; the NM_CLICK is sent straight to the dialog, so it
        // is handled before this returns.
        LVITEMA state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list(), LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
        SendMessageA(list(), LVM_SETSELECTIONMARK, 0, index);
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = list();
        click.hdr.idFrom = IDC_BUTTON_LIST;
        click.hdr.code = NM_CLICK;
        click.iItem = index;
        SendMessageA(dialog_.hwnd(), WM_NOTIFY, IDC_BUTTON_LIST, reinterpret_cast<LPARAM>(&click));
    }
    // Sends BN_CLICKED with the control's handle as lParam, as the button itself would, then pumps
    // so anything the handler posts has run before the test checks.
    void press(int id) {
        SendMessageA(dialog_.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog_.hwnd(), id)));
        pump();
    }
    // A sent WM_COMMAND does not toggle an auto checkbox, so the check state is set first, as a
    // real click would have done before the notification.
    void setShowButton(bool show) {
        CheckDlgButton(dialog_.hwnd(), IDC_SHOW_BUTTON, show ? BST_CHECKED : BST_UNCHECKED);
        press(IDC_SHOW_BUTTON);
    }
    bool showButtonChecked() { return IsDlgButtonChecked(dialog_.hwnd(), IDC_SHOW_BUTTON) == BST_CHECKED; }
    std::wstring resetCaption() { return windowText(GetDlgItem(dialog_.hwnd(), IDC_RESET)); }
    // Values come back in kButtonNames order; each starts at kMissing, so a value that
    // readLayoutValue does not fill keeps that marker and can be told apart from a saved 0.
    std::vector<DWORD> savedValues() {
        std::vector<DWORD> values;
        for (const wchar_t* name : kButtonNames) {
            DWORD v = kMissing;
            readLayoutValue(name, &v);
            values.push_back(v);
        }
        return values;
    }

    // One dialog object serves the whole test; loops that reopen it destroy the window at the end
    // of each pass.
    ConfigDialog dialog_;
};

// The list the default layout produces: rows 0 to 5, then 8, 9, 10 and 6 shown, and row 7 hidden
// at the bottom.
const std::vector<Row> kDefaultRows = {shown(0), shown(1), shown(2),  shown(3), shown(4), shown(5),
                                       shown(8), shown(9), shown(10), shown(6), hidden(7)};

TEST_F(ConfigTest, DialogResourceAsListed) {
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(windowText(dlg), L"Plinthe Config");
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    struct Case {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
    } cases[] = {{IDC_BUTTON_LIST, L"SysListView32", L""},
                 {IDC_SHOW_BUTTON, L"Button", L"Show Button"},
                 {IDC_UP, L"Button", L"Up"},
                 {IDC_DOWN, L"Button", L"Down"},
                 {IDOK, L"Button", L"Save"},
                 {IDC_RESET, L"Button", L"Reset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HWND control = GetDlgItem(dlg, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(className(control), c.cls);
        EXPECT_EQ(windowText(control), c.text);
    }
    DWORD style = GetWindowLongW(list(), GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_TRUE(style & LVS_SINGLESEL);
    EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDC_SHOW_BUTTON), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDC_RESET), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // Both icon sizes must be set on the dialog window, not just present in the program's
    // resources.
    EXPECT_NE(SendMessageA(dlg, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(dlg, WM_GETICON, ICON_SMALL, 0), 0);

    LOGFONTW font = {};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)), sizeof font, &font));
    // The face name is read back from the font the dialog actually uses.
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
}

// Every control where the template puts it, in dialog units (x, y, width,
// height, each converted on its own as the dialog manager does).
TEST_F(ConfigTest, ControlsAtTheirDialogUnits) {
    HWND dlg = open();
    ASSERT_NE(dlg, nullptr);
    struct Case {
        int id;
        RECT units; // x, y, width, height
    } cases[] = {
        {IDC_BUTTON_LIST, {0, 0, 235, 131}}, {IDC_SHOW_BUTTON, {7, 134, 57, 16}},
        {IDC_UP, {68, 135, 25, 12}},         {IDC_DOWN, {99, 135, 25, 12}},
        {IDOK, {129, 134, 50, 14}},          {IDC_RESET, {184, 134, 50, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RECT want = c.units;
        // MapDialogRect converts each of the four fields on its own, so right and bottom, which
        // hold width and height here, come out as converted sizes rather than converted corners.
        MapDialogRect(dlg, &want);
        RECT got;
        GetWindowRect(GetDlgItem(dlg, c.id), &got);
        // GetWindowRect gives screen coordinates; mapping both corners into the dialog gives
        // positions relative to its client area, the space the template uses.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        EXPECT_EQ(got.right - got.left, want.right);
        EXPECT_EQ(got.bottom - got.top, want.bottom);
    }
}

// The columns, and the image list: icons 133 to 143 in button table order.
TEST_F(ConfigTest, ColumnsAndRowIcons) {
    ASSERT_NE(open(), nullptr);
    struct Column {
        const char* text;
        int width;
    } columns[] = {{"Button", 200}, {"Visible", 100}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(columns[i].text);
        char text[32] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(list(), LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(text, columns[i].text);
        EXPECT_EQ(column.cx, columns[i].width);
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }

    // The small image list is the one report-view rows draw from.
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageA(list(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(ImageList_GetImageCount(images), 11);
    // Resource ids for table rows 0 to 10 in order, so image N of the reference list belongs to
    // table row N.
    const std::vector<int> ids = {140, 136, 142, 134, 138, 135, 139, 137, 141, 143, 133};
    HIMAGELIST expected = referenceImages(GetModuleHandleW(nullptr), ids, 16);
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(row);
        std::vector<DWORD> want = imagePixels(expected, row);
        EXPECT_EQ(imagePixels(images, row), want);
        // 256 is the 16 x 16 pixel count: an image whose every pixel equals the first would be
        // blank.
        EXPECT_NE(std::count(want.begin(), want.end(), want[0]), 256); // a picture, not a blank
        // Each image must also differ from the next one, so a list shifted by one position fails
        // even if every image is a real picture.
        EXPECT_NE(imagePixels(expected, (row + 1) % 11), want);
    }
    ImageList_Destroy(expected);
}

// The program's own file carries the eleven icons as 72 x 72, 24-bit pictures.
TEST_F(ConfigTest, ProgramIconResources) {
    // Loaded as a data file, so its resources can be read without running any of its code.
    HMODULE program =
        LoadLibraryExW((programDir() + L"PlintheConfig.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    for (int id = 133; id <= 143; ++id) {
        SCOPED_TRACE(id);
        IconFormat f = iconResourceFormat(program, id);
        EXPECT_EQ(f.width, 72);
        EXPECT_EQ(f.height, 72);
        EXPECT_EQ(f.bitsPerPixel, 24);
    }
    EXPECT_NE(FindResourceW(program, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(5)), nullptr); // RT_DIALOG
    FreeLibrary(program);
}

struct FillCase {
    const char* name;
    bool keyPresent;
    std::vector<DWORD> values;
    std::vector<Row> expected;
};

// Registry values map to list positions: a value v puts its row at position v - 1 and a later row
// with the same value replaces an earlier one; zero puts the row among the hidden ones filled from
// the bottom up in table order; a missing value leaves the row out.
TEST_F(ConfigTest, ListFollowsTheRegistry) {
    const DWORD M = kMissing;
    const Row empty = {"", "", -1};
    // In "the first byte counts", 0x101 and 0x202 place rows 0 and 1 at positions 0 and 1, the
    // eight zeros fill positions 10 down to 3 with rows 2 to 9, and row 10's 0xFF lands hidden at
    // position 2.
    const FillCase cases[] = {
        {"default registration", true, std::vector<DWORD>(kDefaultLayout, kDefaultLayout + 11), kDefaultRows},
        {"all hidden: from the bottom in table order",
         true,
         std::vector<DWORD>(11, 0),
         {hidden(10), hidden(9), hidden(8), hidden(7), hidden(6), hidden(5), hidden(4), hidden(3), hidden(2),
          hidden(1), hidden(0)}},
        {"equal values: the later row takes the place",
         true,
         {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {shown(1), shown(2), shown(3), shown(4), shown(5), shown(6), shown(7), shown(8), shown(9), shown(10),
          empty}},
        {"the first byte counts",
         true,
         {0x101, 0x202, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
         {shown(0), shown(1), hidden(10), hidden(9), hidden(8), hidden(7), hidden(6), hidden(5), hidden(4),
          hidden(3), hidden(2)}},
        {"missing values leave rows out",
         true,
         {2, M, M, M, M, M, M, M, M, M, 1},
         {shown(10), shown(0), empty, empty, empty, empty, empty, empty, empty, empty, empty}},
        {"no key: eleven empty rows", false, {}, std::vector<Row>(11, empty)},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keyPresent)
            writeLayout(c.values);
        else
            deleteVariablesKey();
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(rows(), c.expected);
        // Destroyed before the next case so the next open() builds a fresh list from the rewritten
        // registry.
        DestroyWindow(dialog_.hwnd());
    }
}

TEST_F(ConfigTest, SaveAfterHidingTheTopRow) {
    ASSERT_NE(open(), nullptr);
    // Row 0 is shown in the default layout, so selecting it checks the box before it is cleared.
    clickRow(0);
    EXPECT_TRUE(showButtonChecked());
    setShowButton(false);
    EXPECT_EQ(rows()[0], hidden(0));
    EXPECT_EQ(resetCaption(), L"Reset");
    press(IDOK);
    // Save numbers shown rows 1, 2, 3 and so on in list order and writes 0 for hidden ones: with
    // row 0 hidden, row 1 is the first shown and gets 1, and rows 0 and 7 both get 0.
    EXPECT_EQ(savedValues(), (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 9, 0, 6, 7, 8}));
    // After a successful Save the second button changes from discarding edits to reloading what
    // was saved.
    EXPECT_EQ(resetCaption(), L"Reload");
    EXPECT_NE(dialog_.hwnd(), nullptr); // Save does not close the dialog

    // Showing it again numbers it first.
    clickRow(0);
    EXPECT_FALSE(showButtonChecked());
    setShowButton(true);
    press(IDOK);
    // With row 0 shown again it is the first shown row and gets 1, pushing every other shown row
    // up by one.
    EXPECT_EQ(savedValues(), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 10, 0, 7, 8, 9}));
}

TEST_F(ConfigTest, SaveWritesZeroForRowsMissingFromTheList) {
    // PreviousTrack and PlayPause both say 1: only PlayPause makes it into the list.
    writeLayout({1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_NE(open(), nullptr);
    press(IDOK);
    // Previous Track lost its place to Play Pause on loading, so it has no list row and Save
    // writes 0 for it.
    EXPECT_EQ(savedValues(), (std::vector<DWORD>{0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Without the key, or without write access to it, the list is eleven empty
// rows, Save writes nothing and the button keeps saying "Reset".
TEST_F(ConfigTest, SaveWithoutAWritableKeyWritesNothingAndKeepsReset) {
    const std::vector<Row> emptyRows(11, Row{"", "", -1});
    const std::vector<DWORD> layout = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3};
    // The same checks run twice, once with the key deleted and once with it present but not
    // writable.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only key" : "no key");
        // The guard lives only for this pass, so the write protection holds while the dialog opens
        // and saves and is gone before the next pass.
        std::unique_ptr<ReadOnlyVariablesKey> guard;
        if (readOnly) {
            writeLayout(layout);
            guard = std::make_unique<ReadOnlyVariablesKey>();
            ASSERT_TRUE(guard->ok);
        } else {
            deleteVariablesKey();
        }
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(rows(), emptyRows);
        press(IDOK);
        EXPECT_EQ(resetCaption(), L"Reset");
        if (readOnly) {
            // The layout written before the key was protected must come back unchanged, showing
            // Save wrote nothing.
            EXPECT_EQ(savedValues(), layout);
        } else {
            HKEY key = nullptr;
            // The key must still be absent, showing Save did not create it.
            EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                                    "CLSID\\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}\\Variables", 0, KEY_READ,
                                    &key),
                      ERROR_SUCCESS);
        }
        DestroyWindow(dialog_.hwnd());
    }
}

TEST_F(ConfigTest, UpAndDownStopAtTheEnds) {
    ASSERT_NE(open(), nullptr);
    clickRow(0);
    // Up on the first row and Down on the last row leave the list exactly as it was.
    press(IDC_UP); // Up on the first row
    EXPECT_EQ(rows(), kDefaultRows);
    clickRow(10);
    press(IDC_DOWN); // Down on the last row
    EXPECT_EQ(rows(), kDefaultRows);

    clickRow(0);
    press(IDC_DOWN);
    std::vector<Row> swapped = kDefaultRows;
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(rows(), swapped);
    // The selection mark follows the moved row, so repeated presses keep moving the same row.
    EXPECT_EQ(SendMessageA(list(), LVM_GETSELECTIONMARK, 0, 0), 1);
    press(IDC_UP);
    EXPECT_EQ(rows(), kDefaultRows);
    EXPECT_EQ(SendMessageA(list(), LVM_GETSELECTIONMARK, 0, 0), 0);

    // The hidden flag travels with its row.
    clickRow(10);
    press(IDC_UP);
    clickRow(9);
    EXPECT_FALSE(showButtonChecked());
    press(IDOK);
    // Moved above Toggle Main Window and still hidden, the row saves as 0 while Toggle Main Window
    // becomes the tenth shown row.
    EXPECT_EQ(savedValues(), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 10, 0, 7, 8, 9}));
}

TEST_F(ConfigTest, ResetBeforeSavingDiscardsEdits) {
    ASSERT_NE(open(), nullptr);
    clickRow(3);
    setShowButton(false);
    press(IDC_DOWN);
    // Nothing was saved, so the button still reads "Reset" and rebuilds the list from the
    // registry, dropping both the hide and the move.
    press(IDC_RESET);
    EXPECT_EQ(rows(), kDefaultRows);
    EXPECT_EQ(resetCaption(), L"Reset");
}

// A window that only counts the reload messages it receives.
LRESULT CALLBACK decoyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The counter is the int whose address createDecoy stores in the window's user data.
    if (msg == 1125) ++*reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A child window of the given class and caption that counts message 1125 into *reloads.
HWND createDecoy(const wchar_t* cls, const wchar_t* text, HWND parent, int* reloads) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = decoyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    // Later calls with a class already registered fail, but the window is still created from the
    // earlier registration, which uses the same procedure.
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD, 0, 0, 10, 10, parent, nullptr, wc.hInstance, nullptr);
    // Stored after creation; until then the user data is zero.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(reloads));
    return hwnd;
}

// A stand-in taskbar holding a real band: Save, then Reload rebuilds its buttons.
// Windows of the same class with another caption, or with the caption but another
// class, around the band are passed over.
TEST_F(ConfigTest, ReloadReachesTheBandInTheTaskbar) {
    CoInitialize(nullptr);
    HMODULE deskband = LoadLibraryW(deskbandPath().c_str());
    ASSERT_NE(deskband, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllRegisterServer")));
    auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllUnregisterServer")));
    ASSERT_EQ(reg(), S_OK);

    HWND tray = createHostWindow(L"Shell_TrayWnd");
    ASSERT_EQ(FindWindowA("Shell_TrayWnd", nullptr), tray);
    int decoyReloads = 0;
    createDecoy(L"TOOLBARWINDOW", L"Other", tray, &decoyReloads);
    createDecoy(L"ZeltDecoy", L"Plinthe", tray, &decoyReloads);
    // A plain STATIC child stands in as the window the site reports to the band.
    HWND rebar = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 600, 30, tray, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    SiteStub site(rebar);
    IObjectWithSite* band = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DBMarlo, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                               reinterpret_cast<void**>(&band)),
              S_OK);
    ASSERT_EQ(band->SetSite(static_cast<IOleWindow*>(&site)), S_OK);
    IOleWindow* window = nullptr;
    band->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
    HWND toolbar = nullptr;
    window->GetWindow(&toolbar);
    window->Release();
    ASSERT_NE(toolbar, nullptr);
    // The ten command ids the band's toolbar holds under the default layout, in toolbar order.
    const std::vector<int> defaults = {107, 103, 106, 102, 117, 108, 104, 121, 105, 119};
    EXPECT_EQ(toolbarCommands(toolbar), defaults);
    createDecoy(L"TOOLBARWINDOW", L"Plinthe 2", tray, &decoyReloads);
    createDecoy(L"ZeltDecoy", L"Plinthe", tray, &decoyReloads);

    ASSERT_NE(open(), nullptr);
    clickRow(0);
    setShowButton(false);
    press(IDOK);
    // Save only writes the registry; the band keeps its buttons until a reload is sent.
    EXPECT_EQ(toolbarCommands(toolbar), defaults); // saved, not yet applied
    // After a Save the button reads "Reload", so this press reaches the band and then reloads the
    // dialog's own list.
    press(IDC_RESET);
    // Hiding the first row removes the first default command and keeps the other nine in order.
    EXPECT_EQ(toolbarCommands(toolbar), (std::vector<int>{103, 106, 102, 117, 108, 104, 121, 105, 119}));
    EXPECT_EQ(decoyReloads, 0);
    EXPECT_EQ(resetCaption(), L"Reset");
    // The dialog's list was rebuilt from the saved values: rows 0 and 7 both saved as 0, so row 0
    // fills the bottom position first.
    EXPECT_EQ(rows()[10], hidden(0));

    // Teardown order: detach the site, drop the last band reference, destroy the tray and its
    // decoys, unregister the window classes and the server, then unload the library.
    band->SetSite(nullptr);
    // A count of zero shows nothing else still holds the band.
    EXPECT_EQ(band->Release(), 0u);
    DestroyWindow(tray);
    UnregisterClassW(L"TOOLBARWINDOW", GetModuleHandleW(nullptr));
    UnregisterClassW(L"ZeltDecoy", GetModuleHandleW(nullptr));
    unreg();
    FreeLibrary(deskband);
    CoUninitialize();
}

// The program itself in its own process: its Reset reaches a band in this
// process across the process boundary, and Esc ends it.
TEST_F(ConfigTest, ProgramReloadsABandInAnotherProcess) {
    CoInitialize(nullptr);
    HMODULE deskband = LoadLibraryW(deskbandPath().c_str());
    ASSERT_NE(deskband, nullptr);
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllRegisterServer")));
    auto unreg = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(deskband, "DllUnregisterServer")));
    ASSERT_EQ(reg(), S_OK);
    HWND tray = createHostWindow(L"Shell_TrayWnd");
    // This time the band is sited directly on the tray window.
    SiteStub site(tray);
    IDeskBand* band = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DBMarlo, nullptr, CLSCTX_INPROC_SERVER, IID_IDeskBand,
                               reinterpret_cast<void**>(&band)),
              S_OK);
    IObjectWithSite* ows = nullptr;
    band->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
    ASSERT_EQ(ows->SetSite(static_cast<IOleWindow*>(&site)), S_OK);
    HWND toolbar = nullptr;
    band->GetWindow(&toolbar);
    ASSERT_EQ(toolbarCommands(toolbar).size(), 10u);
    // Only Toggle Equalizer (1) and Track Info (2) are shown, so a reload should leave two
    // buttons.
    writeLayout({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2});

    // The path is quoted so a directory with spaces still parses as one argument.
    std::wstring cmd = L"\"" + programDir() + L"PlintheConfig.exe\"";
    // CreateProcessW may write into its command line, so it gets a null-terminated mutable copy
    // rather than the string's buffer.
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND dlg = nullptr;
    // Polls for up to about ten seconds; pumping between checks keeps this thread's windows,
    // including the band's toolbar, handling messages while the other process starts.
    for (int i = 0; i < 200 && !dlg; ++i) {
        pump(50);
        dlg = FindWindowW(nullptr, L"Plinthe Config");
    }
    ASSERT_NE(dlg, nullptr);
    // Posted rather than sent, so this thread goes straight back to pumping and can handle what
    // the other process's Reset sends to the band.
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_RESET, BN_CLICKED), 0);
    const std::vector<int> reloaded = {120, 105};
    // Keeps pumping until the toolbar shows the two expected commands or about five seconds pass.
    for (int i = 0; i < 100 && toolbarCommands(toolbar) != reloaded; ++i)
        pump(50);
    EXPECT_EQ(toolbarCommands(toolbar), reloaded);

    // IDCANCEL is the command Esc produces in a dialog.
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    DWORD waited = WAIT_TIMEOUT;
    // Alternates short pumps with short waits on the process handle so the program can exit while
    // this thread still answers its messages.
    for (int i = 0; i < 200 && waited == WAIT_TIMEOUT; ++i) {
        pump(10);
        waited = WaitForSingleObject(pi.hProcess, 40);
    }
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    // Starts at a nonzero value so a failed GetExitCodeProcess cannot pass the check for exit code
    // 0.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // A program that did not exit in time is ended so the test does not leak a running process.
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // The site is cleared through the IObjectWithSite pointer and that reference released before
    // the IDeskBand one, whose release must be the last.
    ows->SetSite(nullptr);
    ows->Release();
    EXPECT_EQ(band->Release(), 0u);
    DestroyWindow(tray);
    unreg();
    FreeLibrary(deskband);
    CoUninitialize();
}

} // namespace
