// Putting a window's composed picture on the screen.
#pragma once

struct WindowRecord;
struct LayerImage;

// Presents the whole picture of the window's layer set and marks it for
// redraw, so that a painted window is presented whole in every drawing frame.
void RepaintWindow(WindowRecord* window);
// Copies the image's update rectangle unscaled, or the whole image scaled to
// PresentationSize, into the window.
void PresentWindow(WindowRecord* window, LayerImage* image);
