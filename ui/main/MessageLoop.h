// The thread's message loop with a message filter: every message is shown to the
// filter before it is translated and dispatched.
#pragma once

#include <windows.h>

#include <functional>

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // Runs before `msg` is dispatched; true when it is handled and must not be.
    virtual bool PreTranslateMessage(MSG& msg) = 0;
};

// Dispatches messages until WM_QUIT and returns its exit code. `filter` may be null.
int RunMessageLoop(CMessageFilter* filter);

// Dispatches messages until `done` holds or `timeoutMs` has passed; true when `done`
// held. A WM_QUIT met on the way is posted again and ends the wait (false).
bool PumpMessagesUntil(CMessageFilter* filter, const std::function<bool()>& done, DWORD timeoutMs);
