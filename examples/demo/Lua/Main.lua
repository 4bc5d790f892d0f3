-- The demo game's entry points.
local Util = Hearthkit.Util
local cjson = require("cjson")
local lpeg = require("lpeg")
local bit32 = require("bit32")
local greeting = require("game.greeting")
local language = require("game.language")
local effects = require("game.effects")
local battle = require("game.battle")
local ads = require("game.ads")
local guide = require("game.guide")

Main = {}

-- Shows that the bundled C modules and the byte buffer work inside the game's state.
local function CheckModules()
    local decoded = cjson.decode('{"level": 3, "name": "demo"}')
    Util.Log("cjson: level " .. decoded.level .. ", encoded " .. cjson.encode({ ok = true }))

    local digits = lpeg.C(lpeg.R("09") ^ 1)
    Util.Log("lpeg: matched " .. tostring(digits:match("2026-12")))

    Util.Log(string.format("bit32: 0x%X", bit32.bor(bit32.lshift(1, 8), 0x0F)))

    local buffer = Hearthkit.ByteBuffer.New()
    buffer:WriteShort(1)
    buffer:WriteFloat(1.0)
    local bytes = buffer:ToBytes()
    local hex = bytes:gsub(".", function(c) return string.format("%02X", c:byte()) end)
    Util.Log("ByteBuffer: " .. hex)
    buffer:Close()
end

function Main.Init()
    Util.Log("Main.Init: " .. greeting.For("player"))
    CheckModules()
    language.Show()
    battle.Show()
end

function Main.Start()
    Util.Log("Main.Start")
    Network.Connect()
    effects.Start()
    ads.Start()
    guide.Start()
    local elapsed, reported = 0, false
    Ticks.update:Add(function(deltaTime)
        elapsed = elapsed + deltaTime
        if not reported and elapsed >= 1 then
            reported = true
            Util.Log("Ticks: one second of frames reached the scripts")
        end
    end)
end
