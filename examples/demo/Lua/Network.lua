-- The network bridge's entry points: the demo's own protocols are encoded and decoded here,
-- the native side only frames and routes them.
local Util = Hearthkit.Util
local NetworkManager = Hearthkit.NetworkManager
local sprotohost = require("net.sprotohost")

Network = {}

local STATES = { [0] = "ConnectStart", "ConnectSuccess", "ConnectFail", "Disconnect",
    "ResendStart", "ResendSuccess", "ResendFail", "Error" }
local ECHO_TAG, HEARTBEAT_TAG = 2, 1
local c2s, send

function Network.OnInit()
    Util.Log("Network.OnInit")
    c2s = sprotohost.parse(Util.ReadFileFromPath("proto/c2s.sproto"))
    local s2c = sprotohost.parse(Util.ReadFileFromPath("proto/s2c.sproto"))
    send = s2c:host("package"):attach(c2s)
end

-- Claims the demo's tags: answers to "echo" and the server's heartbeat pushes come to Lua.
function Network.Connect()
    NetworkManager.AddLuaProcessC2S(ECHO_TAG, 1)
    NetworkManager.AddLuaProcessS2C(HEARTBEAT_TAG, 1)
    local address, port = Hearthkit.AppConst.SocketAddress, Hearthkit.AppConst.SocketPort
    Util.Log("Network: connecting to " .. address .. ":" .. port)
    ClientNet.instance:Connect(address, port, false)
end

local function SendEcho()
    local session = NetworkManager.GetNextSession()
    NetworkManager.SendData("echo", session, ECHO_TAG, send("echo", { text = "ping", count = 3 }, session))
    Util.Log("Network: sent echo, session " .. session)
end

function Network.OnNetStateChanged(state, text)
    Util.Log("Network.OnNetStateChanged: " .. (STATES[state] or tostring(state)) .. (text and (" " .. text) or ""))
    if state == 1 then
        SendEcho()
    end
end

-- The stream holds the unpacked package, positioned after its header.
function Network.OnResponseDataFun(stream, length, name)
    if name == "echo" then
        local answer = c2s:decode("echo.response", stream)
        Util.Log(string.format("Network: echo answered %q x%d (%d bytes)", answer.text, answer.count, length))
    end
    return false
end

function Network.OnRequestDataFun(stream, length)
    Util.Log("Network: the server pushed a heartbeat (" .. length .. " bytes)")
    return false
end
