-- Headless Ardour session for the plug-in tests (run by ardour7-lua).
-- Environment: SESSION_DIR (new session folder), PLUGIN_NAME (a Linux VST
-- plug-in already in the scanner's cache), EXPORT_DIR, SECONDS, MODE:
--   "bus":  a stereo audio bus takes the Dummy backend's first sine capture
--           (a fixed frequency: the "1K, 1/3 Oct" device) on both inputs
--           and runs it through the plug-in;
--   "midi": a MIDI bus with the plug-in as its instrument, fed by the
--           "VYR Test Notes" script (middle C every half second).
-- With CHUNK_FILE and PROGRAMME_LUA set, the plug-in is restored from that
-- chunk through the saved session (ardour_programme.lua) before the export.
-- The master is exported to EXPORT_DIR/out.wav (WAV preset).
-- Prints "INPUT <capture port's name>" (bus), "PLUGIN <name> <active>" and
-- "EXPORT <result>".
local dir = os.getenv("SESSION_DIR")
local name = os.getenv("PLUGIN_NAME")
local out = os.getenv("EXPORT_DIR")
local mode = os.getenv("MODE") or "bus"
local rate = 48000
local len = math.floor(tonumber(os.getenv("SECONDS") or "3") * rate)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave 1K, 1/3 Oct")
local session_name = "plugintest"
local session = create_session(dir, session_name, rate)
assert(session, "no session")

local route, proc
if mode == "midi" then
    local info = ARDOUR.LuaAPI.new_plugin_info(name, ARDOUR.PluginType.LXVST)
    assert(not info:isnil(), "plug-in not found: " .. name)
    route = Session:new_midi_route(nil, 1, "Synth", false, info, nil,
                                   ARDOUR.PresentationInfo.Flag.MidiBus,
                                   ARDOUR.PresentationInfo.max_order):front()
    local notes = ARDOUR.LuaAPI.new_luaproc(Session, "VYR Test Notes")
    assert(not notes:isnil(), "no note source")
    assert(route:add_processor_by_index(notes, 0, nil, true) == 0, "cannot insert the note source")
    proc = route:nth_plugin(1)
else
    route = Session:new_audio_route(2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus,
                                    ARDOUR.PresentationInfo.max_order):front()
    proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
    assert(not proc:isnil(), "plug-in not found: " .. name)
    assert(route:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
    local capture = C.StringVector()
    AudioEngine:get_physical_inputs(ARDOUR.DataType("audio"), capture, 0, 0)
    route:input():audio(0):connect(capture:at(0))
    route:input():audio(1):connect(capture:at(0))
    print("INPUT " .. AudioEngine:get_pretty_name_by_name(capture:at(0)))
end
assert(not proc:isnil(), "no plug-in on the route")
if os.getenv("CHUNK_FILE") then
    -- The session is closed and loaded again: no reference into it may stay.
    local route_name = route:name()
    route, proc, session = nil, nil, nil
    dofile(os.getenv("PROGRAMME_LUA"))
    route, proc = vyr_load_programme(dir, session_name, route_name, name)
end
print("PLUGIN " .. proc:to_insert():plugin(0):name() .. " " .. tostring(proc:active()))

local export = Session:simple_export()
export:set_name("out")
export:set_folder(out)
export:set_range(0, len)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:check_outputs(), "export outputs not usable")
print("EXPORT " .. tostring(export:run_export()))
close_session()
