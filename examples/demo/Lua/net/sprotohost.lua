-- sprotohost: schemas and RPC over sproto.core.
--
--   local sprotohost = require "net.sprotohost"
--   local s2c = sprotohost.parse(S2C_TEXT)           -- or sprotohost.new(binary_schema)
--   local host = s2c:host("package")                 -- decodes what the server sends
--   local send = host:attach(sprotohost.parse(C2S_TEXT))
--   local packed = send("sayhello", { what = "hi" }, 1)
--   local kind, a, b, c, d = host:dispatch(received) -- "REQUEST", name, args, responder, ud
--                                                    -- "RESPONSE", session, args, ud
-- A package is the header record ("type" = protocol tag in requests only, "session" when an
-- answer is expected, "ud" when the header type has it) followed by the body record, packed
-- as one unit.

local core = require "sproto.core"

local sprotohost = {}

local Schema = {}
Schema.__index = Schema

-- Frees the native schema when the wrapper goes (tables have no __gc in Lua 5.1).
local function own(cobj)
    local guard = newproxy(true)
    getmetatable(guard).__gc = function() core.deleteproto(cobj) end
    return guard
end

local function wrap(cobj, owned)
    return setmetatable({
        cobj = cobj,
        guard = owned and own(cobj) or nil,
        types = {},
        protos = {},
    }, Schema)
end

function sprotohost.new(bin)
    local cobj = core.newproto(bin)
    if not cobj then
        error("sprotohost.new: the binary schema does not load", 2)
    end
    return wrap(cobj, true)
end

-- Schema text through the native parser.
function sprotohost.parse(text, name)
    return sprotohost.new(core.parse(text, name))
end

-- An existing native schema (from core.loadproto), not owned.
function sprotohost.sharenew(cobj)
    return wrap(cobj, false)
end

sprotohost.pack = core.pack
sprotohost.unpack = core.unpack

function Schema:type(name)
    local st = self.types[name]
    if not st then
        st = core.querytype(self.cobj, name)
        if not st then
            error("sprotohost: no type " .. tostring(name), 2)
        end
        self.types[name] = st
    end
    return st
end

function Schema:exist_type(name)
    return self.types[name] ~= nil or core.querytype(self.cobj, name) ~= nil
end

function Schema:encode(typename, tbl)
    return core.encode(self:type(typename), tbl)
end

function Schema:decode(typename, blob, size)
    return core.decode(self:type(typename), blob, size)
end

function Schema:pencode(typename, tbl)
    return core.pack(self:encode(typename, tbl))
end

function Schema:pdecode(typename, blob, size)
    return self:decode(typename, core.unpack(blob, size))
end

-- { name, tag, request, response } by name or tag, cached under both; nil when unknown.
function Schema:findproto(key)
    local p = self.protos[key]
    if p == nil then
        local other, request, response = core.protocol(self.cobj, key)
        if other == nil then
            return nil
        end
        if type(key) == "number" then
            p = { name = other, tag = key, request = request, response = response }
        else
            p = { name = key, tag = other, request = request, response = response }
        end
        self.protos[p.name] = p
        self.protos[p.tag] = p
    end
    return p
end

function Schema:queryproto(key)
    local p = self:findproto(key)
    if not p then
        error("sprotohost: no protocol " .. tostring(key), 2)
    end
    return p
end

function Schema:exist_proto(key)
    return self:findproto(key) ~= nil
end

function Schema:default(typename, which)
    if which == nil then
        return core.default(self:type(typename))
    end
    local p = self:queryproto(typename)
    local st = which == "REQUEST" and p.request or p.response
    return st and core.default(st) or nil
end

local Host = {}
Host.__index = Host

function Schema:host(packagename)
    packagename = packagename or "package"
    local package = core.querytype(self.cobj, packagename)
    if not package then
        error("sprotohost: no header type " .. packagename, 2)
    end
    return setmetatable({ schema = self, package = package, sessions = {}, header = {} }, Host)
end

-- The header record, reusing one table.
function Host:encodeheader(tag, session, ud)
    local h = self.header
    h.type, h.session, h.ud = tag, session, ud
    local bytes = core.encode(self.package, h)
    h.type, h.session, h.ud = nil, nil, nil
    return bytes
end

-- send(name, args, session, ud) -> packed request; with a session the answer is awaited.
function Host:attach(sp)
    return function(name, args, session, ud)
        local p = sp:queryproto(name)
        local body = p.request and core.encode(p.request, args) or ""
        if session then
            self.sessions[session] = p.response or true
        end
        return core.pack(self:encodeheader(p.tag, session, ud) .. body)
    end
end

-- The answer to a request of this host's schema for that session.
function Host:responder(p, session)
    return function(args, ud)
        local body = core.encode(p.response, args)
        return core.pack(self:encodeheader(nil, session, ud) .. body)
    end
end

-- A received package: a string, a light userdata and a size, or a codec stream.
function Host:dispatch(blob, size)
    local bin = core.unpack(blob, size)
    local header, used = core.decode(self.package, bin)
    local body = bin:sub(used + 1)
    if header.type then
        local p = self.schema:queryproto(header.type)
        local args = p.request and core.decode(p.request, body) or nil
        local responder = header.session and self:responder(p, header.session) or nil
        return "REQUEST", p.name, args, responder, header.ud
    end
    local session = header.session
    if session == nil then
        error("sprotohost: a response without a session", 2)
    end
    local response = self.sessions[session]
    if response == nil then
        error("sprotohost: unknown session " .. tostring(session), 2)
    end
    self.sessions[session] = nil
    if response == true then
        return "RESPONSE", session, nil, header.ud
    end
    return "RESPONSE", session, (core.decode(response, body)), header.ud
end

return sprotohost
