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

}  // namespace

}  // namespace toolkit
