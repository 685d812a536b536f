// RPN and NRPN parsing of MIDI controllers 98..101, 6 and 38.
//
// Threads: the audio thread (the plug-in's MIDI handling); one handler per
// plug-in instance, no locks.
#pragma once

#include <cstdint>

/// Receiver of parsed RPN/NRPN messages.
class MidiNRPNListener
{
public:
    virtual ~MidiNRPNListener() = default;
    /// A data entry for NRPN `number` (MSB × 128 + LSB).
    virtual void receivedNRPN(int number, int value) = 0;
    /// RPN 0 (pitch-bend sensitivity), semitones 0..96.
    virtual void receivedPitchBendRange(int semitones) = 0;
};

class MidiNRPNHandler
{
public:
    explicit MidiNRPNHandler(MidiNRPNListener* listener)
        : listener_(listener)
    {}

    /// True when the controller belongs to an RPN/NRPN sequence and was used
    /// (98..101, 6, 38); false for every other controller.
    bool handleNRPNCtrlMessage(int controller, int value);

private:
    MidiNRPNListener* listener_;
    uint8_t rpnMsb_ = 127;
    uint8_t rpnLsb_ = 127;
    uint8_t nrpnMsb_ = 127;
    uint8_t nrpnLsb_ = 127;
};
