-- Decides what a quit request does once the game runs: the demo simply quits.
local Util = Hearthkit.Util

AppQuitLogic = {}

function AppQuitLogic.Defend()
    Util.Log("AppQuitLogic.Defend: quitting")
    AppQuitDefend.DoQuit()
end
