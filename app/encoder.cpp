/*
 * Turns edges on each knob's two quadrature pins into detent steps on the counters cur1 and cur2.
 * Each knob has its own Decoder, and its mutex covers both the pin read and the table step, so
 * edges from the two per-pin handler threads decode one after another. enc1 and enc2 register the
 * handlers through wiringPiISR and then park their thread. The accessors and resetDecoders read or
 * clear the same decoder state under the same locks.
 */
#include "app/encoder.h"

#include <unistd.h>
#include <mutex>

#include "app/gpio.h"
#include "control/knobs.h"

namespace kdx {

const std::int8_t transitiontable[16] = {0, 1, -1, 0, -1, 0, 0, 1, 1, 0, 0, -1, 0, -1, 1, 0};

namespace {

struct Decoder {
    std::mutex lock;  // the two pins of one knob never decode at once
    std::uint8_t previous = 0;
    std::int8_t counter = 0;
};

Decoder decoderA;  // left knob (previousA, counter)
Decoder decoderB;  // right knob (previousB, counterB)

// Caller holds dec.lock.
void step(Decoder& dec, std::atomic<std::int32_t>& cur, unsigned char state) {
    // Shifts the previous pair into bits 2-3 and puts the new pair into bits 0-1, giving the
    // old*4+new index; e.g. previous 0b0110 with state 3 becomes ((0b0110<<2)&0x0F)|3 = 0b1011.
    // The mask keeps the index within the table's 16 entries.
    dec.previous = static_cast<std::uint8_t>(((dec.previous << 2) & 0x0F) | (state & 3));
    dec.counter = static_cast<std::int8_t>(dec.counter + transitiontable[dec.previous]);
    // Once the accumulator passes 3 in either direction, the counter moves by one and the
    // accumulator restarts, so steps that cancel each other never reach it.
    if (dec.counter > 3) {
        cur.fetch_sub(1, std::memory_order_relaxed);
        dec.counter = 0;
    } else if (dec.counter < -3) {
        cur.fetch_add(1, std::memory_order_relaxed);
        dec.counter = 0;
    }
}

void decode(Decoder& dec, std::atomic<std::int32_t>& cur, unsigned char state) {
    std::lock_guard<std::mutex> guard(dec.lock);
    step(dec, cur, state);
}

void readAndDecode(Decoder& dec, std::atomic<std::int32_t>& cur, int phaseA, int phaseB) {
    std::lock_guard<std::mutex> guard(dec.lock);
    const int a = digitalRead(phaseA) != 0 ? 1 : 0;
    const int b = digitalRead(phaseB) != 0 ? 1 : 0;
    step(dec, cur, static_cast<unsigned char>((a << 1) | b));
}

// pause returns only after a signal handler has run, so the loop keeps the thread alive without
// spinning.
[[noreturn]] void idleForever() {
    for (;;) pause();
}

}  // namespace

void encoderA(unsigned char state) { decode(decoderA, cur1, state); }
void encoderB(unsigned char state) { decode(decoderB, cur2, state); }

void encInterruptflA() { readAndDecode(decoderA, cur1, kLeftPhaseA, kLeftPhaseB); }
void encInterruptflB() { readAndDecode(decoderB, cur2, kRightPhaseA, kRightPhaseB); }

void* enc1(void*) {
    wiringPiISR(kLeftPhaseA, INT_EDGE_BOTH, &encInterruptflA);
    wiringPiISR(kLeftPhaseB, INT_EDGE_BOTH, &encInterruptflA);
    idleForever();
}

void* enc2(void*) {
    wiringPiISR(kRightPhaseA, INT_EDGE_BOTH, &encInterruptflB);
    wiringPiISR(kRightPhaseB, INT_EDGE_BOTH, &encInterruptflB);
    idleForever();
}

std::int8_t decoderAccumulatorA() {
    std::lock_guard<std::mutex> guard(decoderA.lock);
    return decoderA.counter;
}

std::int8_t decoderAccumulatorB() {
    std::lock_guard<std::mutex> guard(decoderB.lock);
    return decoderB.counter;
}

void resetDecoders() {
    for (Decoder* d : {&decoderA, &decoderB}) {
        std::lock_guard<std::mutex> guard(d->lock);
        d->previous = 0;
        d->counter = 0;
    }
    cur1 = 0;
    cur2 = 0;
}

}  // namespace kdx
