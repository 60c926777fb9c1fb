// Quadrature decoding of the two knobs into the detent counters cur1 and cur2.
#pragma once

#include <cstdint>

#include "app/pins.h"

namespace kdx {

// Step of each transition, indexed by old state * 4 + new state.
extern const std::int8_t transitiontable[16];

// Decoder steps; only the low two bits of `state` are used. Each knob's
// decoder is serialised by its own lock, so its two pin handlers may call it
// from different threads.
void encoderA(unsigned char state);
void encoderB(unsigned char state);

// Edge handlers: read the knob's two pins and feed its decoder, both under
// the knob's lock, so a handler that reads late cannot decode a stale state
// after a newer one.
void encInterruptflA();
void encInterruptflB();

// Knob thread entries: register both pins' handlers, then idle for good.
void* enc1(void*);
void* enc2(void*);

// For tests: the accumulators, and a way back to the power-on state.
std::int8_t decoderAccumulatorA();
std::int8_t decoderAccumulatorB();
void resetDecoders();

}  // namespace kdx
