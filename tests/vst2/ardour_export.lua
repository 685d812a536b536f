-- Headless Ardour session for the plug-in tests (run by ardour7-lua).
-- Environment: SESSION_DIR (new session folder), PLUGIN_NAME (a Linux VST
-- plug-in already in the scanner's cache), EXPORT_DIR, SECONDS.
-- A stereo bus takes the Dummy backend's sine capture, runs it through the
-- plug-in, and the master is exported to EXPORT_DIR/out.wav (WAV preset).
-- Prints "PLUGIN <name> <active>" and "EXPORT <result>".
local dir = os.getenv("SESSION_DIR")
local name = os.getenv("PLUGIN_NAME")
local out = os.getenv("EXPORT_DIR")
local rate = 48000
local len = math.floor(tonumber(os.getenv("SECONDS") or "3") * rate)

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Sine Wave")
local session = create_session(dir, "plugintest", rate)
assert(session, "no session")

local routes = Session:new_audio_route(2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus,
                                       ARDOUR.PresentationInfo.max_order)
local bus = routes:front()
local proc = ARDOUR.LuaAPI.new_plugin(Session, name, ARDOUR.PluginType.LXVST, "")
assert(not proc:isnil(), "plug-in not found: " .. name)
assert(bus:add_processor_by_index(proc, 0, nil, true) == 0, "cannot insert the plug-in")
print("PLUGIN " .. proc:to_insert():plugin(0):name() .. " " .. tostring(proc:active()))

local capture = C.StringVector()
AudioEngine:get_physical_inputs(ARDOUR.DataType("audio"), capture, 0, 0)
bus:input():audio(0):connect(capture:at(0))
bus:input():audio(1):connect(capture:at(1))

local export = Session:simple_export()
export:set_name("out")
export:set_folder(out)
export:set_range(0, len)
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV export preset")
assert(export:check_outputs(), "export outputs not usable")
print("EXPORT " .. tostring(export:run_export()))
close_session()
