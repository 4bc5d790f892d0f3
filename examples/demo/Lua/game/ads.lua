-- The demo's advertisement button: a press asks the advertising bridge for a rewarded ad
-- through the panel manager, and every reward the Android side reports raises the count on the
-- screen and in the log. Two seconds after the start the demo presses it itself; on the desktop
-- a reward is delivered with `hearthkit run --send-message AdsManager.OnReward@FRAME`.
local Util = Hearthkit.Util

local ads = {}

-- Sample ids of the demo: platform tag, application id and advertisement id.
local ADS_DATA = "demo_5001121_946363241"

ads.rewards = 0

function ads.Start()
    local panels = PanelMgr.instance
    panels:SetAds(ADS_DATA)
    panels:InitAds()
    local button = Engine.GameObject.Find("Canvas/GamePanel/AdsButton"):GetComponent("Button")
    button.onClick:AddListener(function()
        Util.Log("ads button: showing an advertisement")
        panels:ShowAds(function()
            ads.rewards = ads.rewards + 1
            Util.Log("ads: reward " .. ads.rewards)
        end)
    end)
    DelayCallMgr.instance:Call(2, function() button.onClick:Invoke() end)
end

return ads
