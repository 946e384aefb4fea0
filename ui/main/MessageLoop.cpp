/*
 * Runs the thread's message loops, offering each message to an optional filter before it is
 * translated and dispatched. RunMessageLoop blocks until WM_QUIT, while PumpMessagesUntil
 * re-checks a condition between messages and sleeps on the queue against a deadline.
 */
#include "ui/main/MessageLoop.h"

namespace {

void DispatchFiltered(CMessageFilter* filter, MSG& msg) {
    bool handled = false;
    if (filter != nullptr) {
        try {
            handled = filter->PreTranslateMessage(msg);
        } catch (...) {
            handled = false;  // a failing filter must not lose the message
        }
    }
    if (!handled) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int RunMessageLoop(CMessageFilter* filter) {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            return static_cast<int>(msg.wParam);
        }
        if (got < 0) {
            // GetMessageW returns -1 on failure, which ends the loop with exit code 1.
            return 1;
        }
        DispatchFiltered(filter, msg);
    }
}

bool PumpMessagesUntil(CMessageFilter* filter, const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) {
            return true;
        }
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            return false;
        }
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Posting the quit again lets the outer loop still see it and end.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            DispatchFiltered(filter, msg);
            continue;
        }
        // Wakes on new input or the remaining time; `done` is checked again after either.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
    }
}
