-- Loaded by the test sessions (dofile) when CHUNK_FILE names a programme.
-- Brings a stored programme into the session's plug-in the way a saved
-- session does: the session is saved, the plug-in's chunk in the session
-- file (base64, as Ardour stores a VST's state) is replaced by the one in
-- CHUNK_FILE, and the session is loaded again, so Ardour restores the
-- plug-in from that chunk.

-- The processor on `route` whose plug-in is called `name`, or nil.
function vyr_find_plugin (route, name)
    local i = 0
    while true do
        local proc = route:nth_plugin(i)
        if proc:isnil() then
            return nil
        end
        if proc:to_insert():plugin(0):name() == name then
            return proc
        end
        i = i + 1
    end
end

-- Saves and closes the open session `name` in `dir`, puts the chunk into
-- its file and loads it again. The caller must hold no reference into the
-- session any more (routes, processors, plug-in infos, the session itself):
-- Ardour 7.3 hangs or crashes closing a session loaded after one whose
-- objects Lua still held. Returns the route called `route_name` and the
-- processor of the plug-in called `plugin_name`; prints
-- "PROGRAMME <plug-in name> <active>".
function vyr_load_programme (dir, name, route_name, plugin_name)
    local chunk = assert(io.open(os.getenv("CHUNK_FILE"))):read("a"):gsub("%s", "")
    assert(chunk:match("^[A-Za-z0-9+/=]+$"), "CHUNK_FILE is not base64")
    collectgarbage()
    assert(Session:save_state("", false, false, false, false, false) == 0, "cannot save the session")
    close_session()

    local file = dir .. "/" .. name .. ".ardour"
    local f = assert(io.open(file))
    local xml = f:read("a")
    f:close()
    local replaced
    xml, replaced = xml:gsub("(<chunk[^>]*>)[^<]*(</chunk>)", function (open, close)
        return open .. chunk .. close
    end)
    assert(replaced == 1, "expected one plug-in chunk in the session, found " .. replaced)
    f = assert(io.open(file, "w"))
    f:write(xml)
    f:close()

    assert(load_session(dir, name), "cannot load the session again")
    local route = Session:route_by_name(route_name)
    assert(not route:isnil(), "route " .. route_name .. " is gone")
    local proc = vyr_find_plugin(route, plugin_name)
    assert(proc, "plug-in " .. plugin_name .. " is gone")
    print("PROGRAMME " .. plugin_name .. " " .. tostring(proc:active()))
    return route, proc
end
