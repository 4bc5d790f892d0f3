// libFuzzer target for the grid path-finding as scripts reach it: the input bytes are a
// script's calls (map sizes, start and end, entity moves and swaps, with whole, fractional,
// negative, huge, infinite and NaN coordinates) on a fresh AStar. Every call must return what
// it promises or raise a Lua error with a message, never crash; the grid picture must stay
// well formed.
//
// Built and run by `make fuzz` (clang, AddressSanitizer and UndefinedBehaviorSanitizer).

#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"

#include <cstdint>
#include <cstdio>

namespace
{
const char* SETUP = R"(
local values = { 0, 1, 2, 3, 2.5, -1, 0.004, 0.005, -0.005, 2.995, 255, 256, 257, 1e30, -1e30,
                 1 / 0, -1 / 0, 0 / 0, 2 ^ 31, -2 ^ 31 - 1 }
function Fuzz(bytes)
    local a = AStar.New()
    local at, ids, cells, bigAdds = 1, 0, nil, 0
    local function byte()
        local b = bytes:byte(at) or 0
        at = at + 1
        return b
    end
    -- Mostly small whole numbers, sometimes the awkward values above.
    local function number()
        local b = byte()
        if b >= 200 then return values[(b - 200) % #values + 1] end
        return (b % 16) - 2 + (b >= 160 and 0.25 or 0)
    end
    local function pos() return { x = number(), y = number() } end
    local function failed(ok, err)
        if not ok then assert(type(err) == "string" and #err > 0, "an error without a message") end
        return not ok
    end
    while at <= #bytes do
        local op = byte() % 6
        if op == 0 then
            local s, e, m, id = pos(), pos(), pos(), number()
            if not failed(pcall(a.SetData, a, s, e, m, id)) then
                cells = math.ceil(m.x) * math.ceil(m.y)
            end
        elseif op == 1 and cells and cells > 1024 then
            -- AddET may search once per cell: on a large map one call in an input is plenty.
            bigAdds = bigAdds + 1
            if bigAdds == 1 then
                assert(a:AddET() == ids + 1)
                ids = ids + 1
            end
        elseif op == 1 then
            local ok, id = pcall(a.AddET, a)
            if not failed(ok, id) then
                ids = ids + 1
                assert(id == ids, "ids run 1, 2, 3, ...")
            end
        elseif op == 2 then
            failed(pcall(a.SetETPos, a, number(), pos()))
        elseif op == 3 then
            failed(pcall(a.ChangeETPos, a, number(), number(), pos()))
        elseif op == 4 then
            local ok, t = pcall(a.GetETPos, a)
            if not failed(ok, t) and #t > 0 then
                assert(cells and #t >= cells + 2, "a picture holds every cell and a path of two or more")
                for i = 1, #t do
                    assert(type(t[i]) == "number" and t[i] == math.floor(t[i]), "whole numbers only")
                    if i <= cells then assert(t[i] == -1 or (t[i] >= 1 and t[i] <= ids), "a cell names an entity") end
                end
            end
        else
            -- Arguments of the wrong kind.
            failed(pcall(a.SetETPos, a, "one", { x = "a" }))
            failed(pcall(a.SetData, a, nil, pos(), 3))
        end
    end
    -- The instance goes now, not at some later input's collection.
    a = nil
    collectgarbage()
end
)";

hk::lua::LuaState& Setup()
{
    static hk::lua::LuaState state;
    hk::RegisterPathApi(state);
    state.DoString(SETUP, "=path_fuzz");
    return state;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static hk::lua::LuaState& state = Setup();
    lua_State* L = state.L();
    lua_getglobal(L, "Fuzz");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        std::fprintf(stderr, "path_fuzz: %s\n", lua_tostring(L, -1));
        __builtin_trap();
    }
    return 0;
}
