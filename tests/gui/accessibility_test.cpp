#include <windows.h>

#include <oleacc.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/gui/program_driver.h"
#include "tests/table_rows.h"

// Screen readers name an edit box after the static text just before it in z-order (the
// system's accessibility proxy does so). Each box must carry its own label's caption.
namespace {

using namespace tests::driver;
using tests::RowName;

struct NameRow {
    const char* name;
    bool aboutWindow;
    int control;  // index in the window's order of creation
    const wchar_t* label;

    friend void PrintTo(const NameRow& row, std::ostream* os) { *os << row.name; }
};

// The name the system's accessibility proxy gives the box, or nothing when it gives none.
std::wstring AccessibleName(HWND box)
{
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(box, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                          reinterpret_cast<void**>(&accessible)))) {
        return {};
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result;
    if (accessible->get_accName(self, &name) == S_OK && name != nullptr) {
        result.assign(name, SysStringLen(name));
    }
    SysFreeString(name);
    accessible->Release();
    return result;
}

class BoxName : public testing::TestWithParam<NameRow> {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        program_ = new Program;
        program_->Click(Button4);
        WaitFor([] { return IsWindowVisible(program_->AboutForm()) != FALSE; });
    }
    static void TearDownTestSuite()
    {
        delete program_;
        program_ = nullptr;
        CoUninitialize();
    }

    static Program* program_;
};

Program* BoxName::program_ = nullptr;

TEST_P(BoxName, IsItsLabelsCaption)
{
    const NameRow& row = GetParam();
    constexpr int kFirstControlId = 100;
    HWND window = row.aboutWindow ? program_->AboutForm() : program_->MainForm();
    HWND box = GetDlgItem(window, kFirstControlId + row.control);
    ASSERT_NE(box, nullptr);
    // Some text in the box, so that a proxy that read the box's own text would show it.
    SetWindowTextRemote(box, L"текст в поле");

    HWND before = GetWindow(box, GW_HWNDPREV);
    ASSERT_NE(before, nullptr) << "nothing comes before the box";
    EXPECT_EQ(ClassName(before), L"Static");
    EXPECT_EQ(WindowText(before), row.label);

    // Windows' proxy reads the name from there. Wine's (8.0) gives an edit box no name at all;
    // where a proxy gives one, it must be the label's.
    const std::wstring name = AccessibleName(box);
    if (name.empty()) {
        RecordProperty("accessible_name", "none given by this system's proxy");
    } else {
        EXPECT_EQ(name, row.label);
    }
}

INSTANTIATE_TEST_SUITE_P(Accessibility, BoxName,
                         testing::Values(NameRow{"Edit1", false, Edit1,
                                                 L"Число, после которого вставляем"},
                                         NameRow{"Edit2", false, Edit2, L"Что добавляем"},
                                         NameRow{"Memo1", false, Memo1, L"Список слов (в столбик)"},
                                         NameRow{"Memo2", false, Memo2, L"Результат"},
                                         NameRow{"AboutMemo1", true, 1, L"О программе"},
                                         NameRow{"AboutMemo2", true, 10, L"Поблагодарить автора:"}),
                         RowName());

}  // namespace
