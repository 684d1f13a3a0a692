// The screenful pause of the listings: after each window-full of lines of
// a DISPLAY listing (and DIR, and SELECT's result) the system waits for a
// key. Plain mode never waits. The output module lends the step to the
// language layer (interp::set_pause_step), so that every listing, low or
// high, reaches it through interp::pause_step().
#pragma once
#include "language/listing.h"

namespace tarnic::listings {

// The lines a screenful holds: the output window's rows; on the whole
// screen 3 fewer under SET STATUS ON, else 1 fewer under SET SCOREBOARD ON.
int screenful_lines();

// The pause step: adds `lines` to `count`; when the count reaches a
// screenful it starts again from 0 and the system waits for a key with
// "Press any key to continue ...". Under SET ESCAPE ON an Escape, typed
// at the wait or while the listing ran, stops the listing.
interp::Pause screenful_pause(int& count, int lines);

}  // namespace tarnic::listings
