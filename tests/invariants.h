// invariants.h: the whole program's state as start-up leaves it, and the properties every frame must keep.
// Used by the soak test and by the fuzzer, so it needs SDL and the program, not GoogleTest.
#pragma once
#include <cstdint>
#include <string>

// The program's own start-up, main_modules_init, on the video surface that SDL
// already has open: every module as init() leaves it, with done_flag clear, no
// direction held, the event queue drained, the random source seeded and the
// neighbour orders of the transformations put back to their order at load. Bindings left by an earlier run in
// the same process are removed first.
void program_state_reset(std::uint32_t seed);

// Empty when every property holds after a frame; otherwise the first broken one.
// No field cell carries a flag; every grid cell holds an element index 0..9; every
// sector summary equals one recomputed from its cells; the particle count equals a
// count of every cell; the pen lies inside the field with a radius of 1..120 and
// paints a catalogue element; every emitter's flow lies in 0..1; a stick direction is
// set exactly while a direction button is held, and a translated pad holds exactly the
// handheld buttons of its translation.
std::string invariants_violation();

// How many field cells hold each element, flags ignored: ELEMENTS_MAX counts.
void field_element_counts(std::int32_t *counts_dst);
