-- Headless Ardour session that plays notes through the instrument (run by
-- ardour7-lua). Environment: SESSION_DIR, PLUGIN_NAME (a Linux VST already
-- in the scanner's cache), EXPORT_DIR, SECONDS.
-- A MIDI bus holds the plug-in as its instrument, fed by the note player
-- (ardour_note_player.lua, copied into the user's scripts folder); the
-- master is exported to EXPORT_DIR/out.wav. With CHUNK_FILE and
-- PROGRAMME_LUA set, the instrument is restored from that chunk through the
-- saved session (ardour_programme.lua) before the export.
-- Prints "PLUGIN <name> <active>", "MIDI <connected>" and "EXPORT <result>".
local dir = os.getenv("SESSION_DIR")
local name = os.getenv("PLUGIN_NAME")
local out = os.getenv("EXPORT_DIR")
local rate = 48000
local len = math.floor(tonumber(os.getenv("SECONDS") or "3") * rate)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Silence")
local session_name = "notetest"
local session = create_session(dir, session_name, rate)
assert(session, "no session")

local info = ARDOUR.LuaAPI.new_plugin_info(name, ARDOUR.PluginType.LXVST)
assert(not info:isnil(), "plug-in not found: " .. name)
local routes = Session:new_midi_route(nil, 1, "Synth", false, info, nil,
                                      ARDOUR.PresentationInfo.Flag.MidiBus,
                                      ARDOUR.PresentationInfo.max_order)
local bus = routes:front()
local proc = bus:nth_plugin(0)
assert(not proc:isnil(), "no instrument on the bus")
print("PLUGIN " .. proc:to_insert():plugin(0):name() .. " " .. tostring(proc:active()))

local player = ARDOUR.LuaAPI.new_luaproc(Session, "VYR Note Player")
assert(not player:isnil(), "note player script not found")
assert(bus:add_processor_by_index(player, 0, nil, true) == 0, "cannot insert the note player")
if os.getenv("CHUNK_FILE") then
    -- The session is closed and loaded again: no reference into it may stay.
    local bus_name = bus:name()
    info, routes, bus, proc, player, session = nil, nil, nil, nil, nil, nil
    dofile(os.getenv("PROGRAMME_LUA"))
    bus, proc = vyr_load_programme(dir, session_name, bus_name, name)
end
print("MIDI true")

local export = Session:simple_export()
export:set_name("out")
export:set_folder(out)
export:set_range(0, len)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:check_outputs(), "export outputs not usable")
print("EXPORT " .. tostring(export:run_export()))
close_session()
