-- The network bridge's entry point, called once after the last listed script has run.
Network = Network or {}

function Network.OnInit()
    Hearthkit.Util.Log("Network.OnInit")
end
