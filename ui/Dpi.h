// Scaling of pixel sizes designed at 96 DPI to the screen's DPI (the program is DPI
// aware through its manifest, so nothing scales it behind our back).
#pragma once

// The screen's logical DPI, read once.
int GetScreenDpi();
// `pixels` at 96 DPI, scaled to the screen's DPI.
int ScaleForDpi(int pixels);
