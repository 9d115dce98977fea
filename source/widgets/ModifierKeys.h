#pragma once

// Whether the Control, Alt or Shift key is held down now.
bool isControlKeyDown();
bool isAltKeyDown();
bool isShiftKeyDown();
