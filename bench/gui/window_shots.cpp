// Poses the program's windows for scripts/screenshot, which takes the pictures: for each shot
// below it brings the program into that state, writes NAME.rect into the folder it is given
// ("left top width height": the window's outer rectangle on the desktop) and waits for
// NAME.done before the next shot. The script serves whatever shots this list names, so a new
// picture is one more line here.
//
// Usage: window_shots FOLDER [DPI SUFFIX]
//   FOLDER is a Windows path (under Wine, Z: plus the Unix path). With DPI the program runs at
//   that screen density, and every name gets SUFFIX.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/gui/program_driver.h"

namespace {

using namespace std::chrono_literals;
using tests::driver::Program;

struct Shot {
    const char* name;
    // Brings the program into the state to show and gives the window to photograph.
    std::function<HWND(const Program&)> pose;
};

void FillAndProcess(const Program& program)
{
    program.SetText(tests::driver::Edit1, L"3");
    program.SetText(tests::driver::Edit2, L"-");
    program.SetText(tests::driver::Memo1,
                    L"молоко\r\nхлеб\r\napple\r\nсыр\r\n\r\nbanana\r\nкофе\r\norange");
    program.Click(tests::driver::Button1);
}

const Shot kShots[] = {
    {"main-window-empty", [](const Program& p) { return p.MainForm(); }},
    {"main-window-processed",
     [](const Program& p) {
         FillAndProcess(p);
         return p.MainForm();
     }},
    {"about-window",
     [](const Program& p) {
         p.Click(tests::driver::Button4);
         return p.AboutForm();
     }},
};

// Lets the program finish drawing what the last command changed.
void Settle(const Program& program, HWND window)
{
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::this_thread::sleep_for(500ms);
    SendMessageTimeoutW(program.MainForm(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
}

bool Photograph(const std::filesystem::path& folder, const std::string& name, HWND window)
{
    RECT r{};
    if (window == nullptr || !IsWindowVisible(window) || !GetWindowRect(window, &r)) {
        std::fprintf(stderr, "window_shots: %s: the window is not shown\n", name.c_str());
        return false;
    }
    const std::filesystem::path rect = folder / (name + ".rect");
    const std::filesystem::path done = folder / (name + ".done");
    std::filesystem::path part = rect;
    part += ".part";
    {
        // Written aside and renamed, so that the script never reads half a line.
        std::ofstream out(part, std::ios::binary);
        out << r.left << ' ' << r.top << ' ' << (r.right - r.left) << ' ' << (r.bottom - r.top)
            << '\n';
    }
    std::filesystem::rename(part, rect);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(done)) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "window_shots: %s: no picture taken within 60 s\n", name.c_str());
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: window_shots FOLDER [DPI SUFFIX]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const std::string suffix = argc == 4 ? argv[3] : "";
    std::optional<tests::driver::ScreenDensity> density;
    if (argc == 4) {
        density.emplace(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    }
    int failures = 0;
    {
        Program program;
        for (const Shot& shot : kShots) {
            HWND window = shot.pose(program);
            Settle(program, window);
            if (!Photograph(folder, std::string(shot.name) + suffix, window)) {
                ++failures;
            }
        }
        if (testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
            ++failures;
        }
    }
    std::ofstream(folder / "finished", std::ios::binary) << failures << '\n';
    return failures == 0 ? 0 : 1;
}
