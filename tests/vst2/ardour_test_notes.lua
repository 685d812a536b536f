ardour {
    ["type"]    = "dsp",
    name        = "VYR Test Notes",
    category    = "Utility",
    license     = "MIT",
    author      = "vyr7391v tests",
    description = [[Test MIDI source: middle C, velocity 100, for a quarter second every half second.]]
}

function dsp_ioconfig ()
    return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

local period = 24000
local pos = 0

function dsp_init (rate)
    period = math.floor(rate / 2)
end

function dsp_run (_, _, n_samples)
    local cnt = 1
    for i = 1, n_samples do
        local phase = (pos + i - 1) % period
        if phase == 0 then
            midiout[cnt] = { time = i, data = { 0x90, 60, 100 } }
            cnt = cnt + 1
        elseif phase == math.floor(period / 2) then
            midiout[cnt] = { time = i, data = { 0x80, 60, 0 } }
            cnt = cnt + 1
        end
    end
    pos = pos + n_samples
end
