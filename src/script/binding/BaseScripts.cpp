/*
 * Holds Lua source for the error handler, class look-ups, coroutine functions and frame events. In
 * the class chunk, setup installs the look-up functions of one record and setbase links it to its
 * base. Object reads try methods, then getters, and give nil for an unknown key, while unknown or
 * read-only writes raise an error at the assigning line (level 3). The look-up functions keep the
 * record's tables as locals, so those tables must be filled in place and not replaced.
 */
#include "script/binding/BaseScripts.h"

namespace hk::lua::detail
{
// Turns an error value into a message with a stack trace. A value that isn't a string goes through
// tostring under pcall, because a __tostring metamethod may itself raise an error; if that fails
// or yields no string, the message names the value's type, as in "(error object is a table
// value)".
const char* const TRACEBACK_SOURCE = R"lua(
local traceback, tostring, type, pcall = debug.traceback, tostring, type, pcall
-- The first level to show is the failing function: LuaJIT does not count the handler's own
-- frame, PUC Lua does.
local level = jit and 1 or 2
return function(message)
    if type(message) ~= "string" then
        local ok, text = pcall(tostring, message)
        message = ok and type(text) == "string" and text or "(error object is a " .. type(message) .. " value)"
    end
    return traceback(message, level)
end
)lua";

// A class is a record of tables: C the class table (statics and methods), CM its metatable,
// IM the objects' metatable, M the methods, G and S the property getters and setters, SG and
// SS the static ones, K the constants. Derived records chain M, G, S, SG, SS and K to the
// base's; static look-ups fall through to the base class table.
const char* const CLASS_SUPPORT_SOURCE = R"lua(
local error, format, tostring, setmetatable = error, string.format, tostring, setmetatable

local function readonly(name, key)
    error(format("'%s.%s' is read-only", name, tostring(key)), 3)
end
local function nofield(name, key)
    error(format("'%s' has no field '%s'", name, tostring(key)), 3)
end

local function setup(R)
    local name, M, G, S, SG, SS, K = R.name, R.M, R.G, R.S, R.SG, R.SS, R.K
    R.IM.__index = function(self, key)
        local m = M[key]
        if m ~= nil then return m end
        local get = G[key]
        if get ~= nil then return get(self) end
        return nil
    end
    R.IM.__newindex = function(self, key, value)
        local set = S[key]
        if set ~= nil then return set(self, value) end
        if G[key] ~= nil then readonly(name, key) end
        nofield(name, key)
    end
    R.CM.__index = function(_, key)
        local get = SG[key]
        if get ~= nil then return get() end
        local k = K[key]
        if k ~= nil then return k end
        local base = R.base
        if base ~= nil then return base[key] end
        return nil
    end
    R.CM.__newindex = function(_, key, value)
        local set = SS[key]
        if set ~= nil then return set(value) end
        if SG[key] ~= nil or K[key] ~= nil then readonly(name, key) end
        nofield(name, key)
    end
end

local function setbase(R, B)
    R.base = B.C
    for _, t in ipairs({ "M", "G", "S", "SG", "SS", "K" }) do
        setmetatable(R[t], { __index = B[t] })
    end
end

return setup, setbase
)lua";

// Takes the host's resume function as the chunk's argument and installs it as coroutine.resume.
// wrap is rebuilt on top of it because the built-in wrap resumes its coroutine directly and would
// bypass the replacement. pass strips the leading success flag, or raises the first error value
// again; level 0 adds no position, so the message keeps the one it already has.
const char* const COROUTINE_SOURCE = R"lua(
local resume = ...
local create, error = coroutine.create, error
local function pass(ok, ...)
    if ok then return ... end
    error((...), 0)
end
coroutine.resume = resume
coroutine.wrap = function(f)
    local co = create(f)
    return function(...) return pass(resume(co, ...)) end
end
)lua";

// Creates the global Ticks and returns three functions for the host to call: update, late update
// and fixed update. Removing a handler during a dispatch only clears its fn and marks the event
// dirty, and the list is compacted after the loop: if the first of three handlers removes the
// second, the second is skipped, the third still runs, and two remain. The loop's length is read
// once, so a handler added meanwhile first runs in the next dispatch. Remove takes the handle from
// Add, or the function with the same owner.
const char* const TICKS_SOURCE = R"lua(
local error, setmetatable, type = error, setmetatable, type

local Event = {}
Event.__index = Event

local function newEvent(name)
    return setmetatable({ name = name, handlers = {}, dispatching = false, dirty = false }, Event)
end

local function compact(event)
    local kept = {}
    for _, h in ipairs(event.handlers) do
        if h.fn ~= nil then kept[#kept + 1] = h end
    end
    event.handlers = kept
    event.dirty = false
end

function Event:Add(fn, owner)
    if type(fn) ~= "function" then
        error("Ticks." .. self.name .. ":Add expects a function, got " .. type(fn), 2)
    end
    local h = { fn = fn, owner = owner }
    local handlers = self.handlers
    handlers[#handlers + 1] = h
    return h
end

function Event:Remove(fnOrHandle, owner)
    for _, h in ipairs(self.handlers) do
        if h.fn ~= nil and (h == fnOrHandle or (h.fn == fnOrHandle and h.owner == owner)) then
            h.fn = nil
            self.dirty = true
            if not self.dispatching then compact(self) end
            return true
        end
    end
    return false
end

function Event:Count()
    local n = 0
    for _, h in ipairs(self.handlers) do
        if h.fn ~= nil then n = n + 1 end
    end
    return n
end

function Event:Clear()
    for _, h in ipairs(self.handlers) do h.fn = nil end
    self.dirty = true
    if not self.dispatching then compact(self) end
end

local function dispatch(event, a, b)
    local handlers = event.handlers
    event.dispatching = true
    for i = 1, #handlers do
        local h = handlers[i]
        local fn = h.fn
        if fn ~= nil then
            if h.owner ~= nil then fn(h.owner, a, b) else fn(a, b) end
        end
    end
    event.dispatching = false
    if event.dirty then compact(event) end
end

local update, lateUpdate, fixedUpdate = newEvent("update"), newEvent("lateUpdate"), newEvent("fixedUpdate")
local ticks = {
    update = update, lateUpdate = lateUpdate, fixedUpdate = fixedUpdate,
    deltaTime = 0, unscaledDeltaTime = 0, fixedDeltaTime = 0,
}
Ticks = ticks

return function(deltaTime, unscaledDeltaTime)
    ticks.deltaTime, ticks.unscaledDeltaTime = deltaTime, unscaledDeltaTime
    dispatch(update, deltaTime, unscaledDeltaTime)
end, function()
    dispatch(lateUpdate)
end, function(fixedDeltaTime)
    ticks.fixedDeltaTime = fixedDeltaTime
    dispatch(fixedUpdate, fixedDeltaTime)
end
)lua";
} // namespace hk::lua::detail
