ardour {
    ["type"]    = "dsp",
    name        = "VYR Note Player",
    category    = "Utility",
    license     = "MIT",
    author      = "VYR 7391 tests",
    description = [[Plays a fixed phrase on its MIDI output as the transport rolls over it: C5 at 0 s, G5 at 0.5 s, C6 at 1 s, held.]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0}, }
end

local rate = 48000
local phrase = { { 0.0, 72 }, { 0.5, 79 }, { 1.0, 84 } }

function dsp_init (samplerate)
    rate = samplerate
end

-- The phrase is tied to the timeline, like a MIDI region, so it plays where
-- the export starts whatever ran before it.
function dsp_run (_, _, n_samples)
    if not Session:transport_rolling () then
        return
    end
    local position = Session:transport_sample ()
    local cnt = 1
    for _, ev in ipairs (phrase) do
        local at = math.floor (ev[1] * rate)
        if at >= position and at < position + n_samples then
            midiout[cnt] = { time = at - position + 1, data = { 0x90, ev[2], 100 } }
            cnt = cnt + 1
        end
    end
end
