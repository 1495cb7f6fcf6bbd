// The DPI functions of newer Windows, looked up when the program runs: the program starts on
// Windows 7 SP1 and 8.1, where they are missing and the system DPI (the one of the whole
// desktop) stands in for a monitor's own.
#pragma once

#include <windows.h>

namespace pelmor::win32 {

// The DPI of the monitor a window is on: GetDpiForWindow (Windows 10 1607), else
// GetDpiForMonitor (8.1), else the system DPI.
UINT windowDpi(HWND window);

// The system DPI, as every window has it before Windows 8.1.
UINT systemDpi();

// The outer rectangle of a window with this client rectangle, styles and DPI:
// AdjustWindowRectExForDpi, else AdjustWindowRectEx at the system DPI.
RECT outerRect(RECT client, DWORD style, DWORD exStyle, UINT dpi);

// A system metric at a DPI: GetSystemMetricsForDpi, else GetSystemMetrics scaled from the
// system DPI.
int systemMetricForDpi(int index, UINT dpi);

// Leaves a dialog's DPI changes to the program: no linear rescaling of the dialog and its
// controls by the dialog manager (Windows 10 1703 and later; nothing to do before).
void takeOverDialogScaling(HWND dialog);

}  // namespace pelmor::win32
