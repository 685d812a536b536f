/*
 * Keeps the RPN or NRPN number last selected by controllers 101/100 or 99/98, where choosing one
 * kind resets the other to 127/127, and passes data entry (6) to the listener: RPN 0/0 as a
 * pitch-bend range clamped to 0..96, an NRPN as MSB × 128 + LSB.
 */
#include "MidiNRPNHandler.h"

bool MidiNRPNHandler::handleNRPNCtrlMessage(int controller, int value)
{
    const uint8_t v = static_cast<uint8_t>(value & 0x7F);
    switch (controller)
    {
    case 101:
        rpnMsb_ = v;
        nrpnMsb_ = nrpnLsb_ = 127;
        return true;
    case 100:
        rpnLsb_ = v;
        nrpnMsb_ = nrpnLsb_ = 127;
        return true;
    case 99:
        nrpnMsb_ = v;
        rpnMsb_ = rpnLsb_ = 127;
        return true;
    case 98:
        nrpnLsb_ = v;
        rpnMsb_ = rpnLsb_ = 127;
        return true;
    case 6:
        if (listener_ == nullptr)
            return true;
        if (rpnMsb_ == 0 && rpnLsb_ == 0)
            listener_->receivedPitchBendRange(value < 0 ? 0 : (value > 96 ? 96 : value));
        else if (rpnMsb_ == 127 && rpnLsb_ == 127 && !(nrpnMsb_ == 127 && nrpnLsb_ == 127))
            listener_->receivedNRPN(nrpnMsb_ * 128 + nrpnLsb_, value);
        return true;
    // Data entry LSB is taken so the host skips it, but its value is ignored.
    case 38:
        return true;
    default:
        return false;
    }
}
