-- The network bridge's entry points.
local Util = Hearthkit.Util

Network = {}

function Network.OnInit()
    Util.Log("Network.OnInit")
end
