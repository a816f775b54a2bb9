#include "toolkit/application.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/toolkit/test_form.h"

namespace toolkit {

namespace {

using tests::ControlRecord;
using tests::TTestForm;

// The shell asks for a single-threaded apartment in the thread that calls ShellExecute. Once
// one is set, asking for a multi-threaded one in the same thread is refused.
TEST(Application, HoldsASingleThreadedApartmentForItsLifetime)
{
    {
        toolkit::TApplication application("Проверка", nullptr);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    const HRESULT afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(afterwards, S_OK);
    if (SUCCEEDED(afterwards)) {
        CoUninitialize();
    }
}

// A control object that went first would leave its form's window pointing at freed memory for
// every message that the destruction of the windows sends.
TEST(Application, DestroysEachFormsWindowBeforeTheObjectsOfItsControls)
{
    ControlRecord record;
    tests::nextRecord = &record;
    {
        toolkit::TApplication application("Проверка", nullptr);
        TTestForm* form = nullptr;
        application.CreateForm(form);
        ASSERT_NE(form, nullptr);
        form->Show();
        tests::PumpMessages();
    }
    EXPECT_TRUE(record.destroyed);
    EXPECT_FALSE(record.formWindowAliveAtDestruction);
    // The control's object still took the message of its window's end.
    EXPECT_NE(std::find(record.messages.begin(), record.messages.end(), WM_DESTROY),
              record.messages.end());
}

// The pixel size of an icon's image.
SIZE IconSize(HICON icon)
{
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return {};
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    // A mask alone holds the AND mask above the XOR mask.
    return {bitmap.bmWidth, info.hbmColor != nullptr ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

// Windows shrinks a large icon handed over as the small one, blurring it; each is loaded at its
// own size (here the system's default icon, as the test has no icon of its own).
TEST(Application, FormsCarryTheIconsAtTheSystemsSizes)
{
    ControlRecord record;
    tests::nextRecord = &record;
    toolkit::TApplication application("Проверка", nullptr);
    TTestForm* form = nullptr;
    application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    struct Row {
        WPARAM which;
        int width;
        int height;
    };
    for (const Row& row :
         {Row{ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)},
          Row{ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)}}) {
        SCOPED_TRACE(row.which == ICON_SMALL ? "small" : "big");
        const auto icon =
            reinterpret_cast<HICON>(SendMessageW(form->Handle(), WM_GETICON, row.which, 0));
        const SIZE size = IconSize(icon);
        EXPECT_EQ(size.cx, row.width);
        EXPECT_EQ(size.cy, row.height);
    }
}

}  // namespace

}  // namespace toolkit
