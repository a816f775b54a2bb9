#pragma once

#include <windows.h>

#include <chrono>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/forms.h"

// A form of the toolkit made in the test's own process, with a control that records what it
// receives and what it finds when its object goes.
namespace tests {

// What the recording control saw; outlives the control and its form.
struct ControlRecord {
    std::vector<UINT> messages;
    bool destroyed = false;
    bool formWindowAliveAtDestruction = false;
};

class TRecordingControl : public toolkit::TControl {
public:
    TRecordingControl(toolkit::TForm& owner, ControlRecord& record)
        : TControl(owner, {200, 8, 80, 40}), record_(record)
    {
    }
    TRecordingControl(const TRecordingControl&) = delete;
    TRecordingControl& operator=(const TRecordingControl&) = delete;
    ~TRecordingControl() override
    {
        record_.destroyed = true;
        record_.formWindowAliveAtDestruction = Owner().Handle() != nullptr;
    }

protected:
    TCreateParams CreateParams() const override { return {L"STATIC", SS_LEFT, 0}; }
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        record_.messages.push_back(msg);
        return TControl::WndProc(msg, wParam, lParam);
    }

private:
    ControlRecord& record_;
};

// Where the next form made records; set by the test before it makes the form.
inline ControlRecord* nextRecord = nullptr;
// The per-monitor functions of the Windows the next form is made on; the running one's when null.
inline const toolkit::TDensityFunctions* nextDensityFunctions = nullptr;

class TTestForm : public toolkit::TForm {
public:
    TTestForm()
        : TForm({.className = L"MorvelinToolkitTestForm",
                 .caption = "Проверка",
                 .left = 40,
                 .top = 40,
                 .clientWidth = 300,
                 .clientHeight = 160,
                 .borderStyle = toolkit::TFormBorderStyle::bsSingle,
                 .borderIcons = {},
                 .densityFunctions = nextDensityFunctions}),
          Label(*this, {8, 8, 60, 13}, "Имя"),
          Edit(*this, {8, 24, 120, 21}, 0),
          Recording(*this, *nextRecord),
          Memo(*this, {8, 56, 120, 40}, 1, toolkit::TScrollStyle::ssVertical, false),
          Button(*this, {200, 56, 80, 25}, 2, "Кнопка"),
          StatusBar(*this, {0, 141, 300, 19})
    {
    }

    toolkit::TLabel Label;
    toolkit::TEdit Edit;
    TRecordingControl Recording;
    toolkit::TMemo Memo;
    toolkit::TButton Button;
    toolkit::TStatusBar StatusBar;
};

// Dispatches this thread's messages for a while, so that windows get painted.
inline void PumpMessages(std::chrono::milliseconds duration = std::chrono::milliseconds(300))
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

}  // namespace tests
