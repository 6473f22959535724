// Rules of the About box and splash screen that need no window: wrapping a
// text at blanks, splitting the balloon's message in two, the figure's
// colours, and the division check.
#pragma once
#include <cstdint>

// Width of the first n characters of a text, in pixels.
typedef int32_t (*AboutTextWidth)(void *ctx, const char *text, int32_t n);
// Breaks text at blanks into lines each as long as possible while narrower
// than limit (a word wider than the limit stands alone); calls line for
// each with its start and length; returns the number of lines.
int32_t aboutWrapText(const char *text, int32_t limit, AboutTextWidth width, void *ctx,
                      void (*line)(void *ctx, const char *start, int32_t n), void *lineCtx);
// Where the message is split for two lines: the first blank at or after the
// middle character, else the middle character itself (which is dropped).
int32_t aboutBalloonSplit(const char *text, int32_t length);
// The figure's colour for a rand() value r (0 to 32767), as 0x00BBGGRR.
uint32_t aboutFigureColor(int32_t r);
// 4195835 - (4195835 / 3145727) * 3145727 above 255: the early divider's flaw.
bool aboutHasFdivFlaw(double (*divide)(double, double));
