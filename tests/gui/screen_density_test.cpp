#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "tests/gui/program_driver.h"

namespace {

using namespace tests::driver;

// Sets the screen density that programs started from now on see, and puts the old one back.
class ScreenDensity {
public:
    explicit ScreenDensity(DWORD dotsPerInch)
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                             &size) == ERROR_SUCCESS) {
            previous_ = value;
        }
        Set(dotsPerInch);
    }
    ScreenDensity(const ScreenDensity&) = delete;
    ScreenDensity& operator=(const ScreenDensity&) = delete;
    ~ScreenDensity()
    {
        if (previous_) {
            Set(*previous_);
        } else {
            RegDeleteValueW(key_, L"LogPixels");
        }
        RegCloseKey(key_);
    }

private:
    void Set(DWORD value)
    {
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
    }

    HKEY key_ = nullptr;
    std::optional<DWORD> previous_;
};

// On a denser screen the font grows with the density and the whole layout in the proportion of
// the new text height to the designed 13 pixels: one factor for the window and every control.
TEST(ScreenDensity, LayoutGrowsWithTheTextHeight)
{
    ScreenDensity density(144);
    Program program;
    const RECT client = ClientRectOf(program.MainForm());

    int textHeight = 0;
    for (int m = 14; m <= 40 && textHeight == 0; ++m) {
        if (MulDiv(399, m, 13) == client.right && MulDiv(222, m, 13) == client.bottom) {
            textHeight = m;
        }
    }
    ASSERT_NE(textHeight, 0) << "client area " << client.right << "x" << client.bottom
                             << " is no scaling of 399x222";
    const auto scaled = [&](int designed) { return MulDiv(designed, textHeight, 13); };

    struct Row {
        MainControl control;
        int left, top, width, height;
    };
    const Row rows[] = {
        {Edit1, 8, 24, 185, 21},     {Edit2, 208, 24, 185, 21},   {Memo1, 8, 72, 185, 89},
        {Memo2, 208, 72, 185, 89},   {Button1, 8, 168, 89, 25},   {Button4, 104, 168, 89, 25},
        {Button2, 208, 168, 89, 25}, {Button3, 304, 168, 89, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const RECT r = ChildRect(program.Control(row.control));
        EXPECT_EQ(r.left, scaled(row.left));
        EXPECT_EQ(r.top, scaled(row.top));
        EXPECT_EQ(r.right - r.left, scaled(row.width));
        EXPECT_EQ(r.bottom - r.top, scaled(row.height));
    }
    // Docked to the bottom edge whatever its height.
    const RECT status = ChildRect(program.Control(StatusBar1));
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right - status.left, client.right);
    // The window keeps its place on the screen.
    const RECT outer = WindowRectOf(program.MainForm());
    EXPECT_EQ(outer.left, 497);
    EXPECT_EQ(outer.top, 237);
}

}  // namespace
