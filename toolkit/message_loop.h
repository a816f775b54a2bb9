#pragma once

// The message loop's logic apart from the system calls, so that what it does when getting a
// message fails can be shown without making GetMessage fail.
namespace toolkit {

// Runs until `get` gives the quit message. `get` follows GetMessage's contract: above 0 for a
// message, 0 for the quit message, -1 for a failure. Each message goes to `handle`. A failure
// is reported once through `failed` and ends the loop: GetMessage fails only for a bad window
// handle or message buffer, so it would fail again at once, and a report in each round would
// leave the user an endless row of error boxes.
template <class Get, class Handle, class Failed>
void RunMessageLoop(Get&& get, Handle&& handle, Failed&& failed)
{
    for (;;) {
        const int got = get();
        if (got == 0) {
            return;
        }
        if (got < 0) {
            failed();
            return;
        }
        handle();
    }
}

}  // namespace toolkit
