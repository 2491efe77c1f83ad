// SPDX-License-Identifier: MIT
// The Windows DLL's entry point, in place of the C runtime's start-up code
// (the DLL is linked with -nostartfiles). That code would install TLS
// callbacks that run on every thread the host starts, and reset each new
// thread's x87 control word. The library keeps no state and needs no
// initialisation, so loading it, unloading it and starting threads change
// nothing in the host.
#include <windows.h>

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
