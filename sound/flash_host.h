// The hosted Flash control.
#pragma once

void ReleaseFlashControl();
void DestroyFlashWindow();
