#pragma once

// The windows are laid out for Tahoma and Georgia. Where those are missing (Linux),
// fonts of close width stand in, so that captions fit their places.
void installFontSubstitutes();
