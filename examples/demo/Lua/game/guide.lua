-- The demo's tutorial step, GUIDE_DELAY seconds in (after the demo's own badge press): a panel
-- on the top layer darkens the screen but for a hole around the badge button, which the hole
-- shrinks onto. Only a tap on the badge goes through; it ends
-- the step. The mask's animation pulses the hint's text with its events. On the desktop the
-- tap is `hearthkit run --click Canvas/GamePanel/FxButton@FRAME`. Untapped, the step ends by
-- itself after a few seconds, so that the rest of the demo stays within reach.
local Util = Hearthkit.Util

local guide = {}

local GUIDE_PANEL_ID, GUIDE_TEMPLATE = 20, 9 -- panel id, resource id
local GUIDE_DELAY, GUIDE_SECONDS = 2.5, 4

local panel = { panelName = "GuidePanel" }

function panel:OnShow(parent)
    if not self.mask then
        local mask = ResourceManager.instance:InstantiateGameObject(GUIDE_TEMPLATE)
        mask.transform:SetParent(parent, false)
        self.mask = mask:GetComponent("GuideMaskBhv")
        local hint = mask.transform:Find("Hint").gameObject:GetComponent("Text")
        local beats = 0
        mask:GetComponent("AnimationEventTrigger").aniEvent = function(msg)
            beats = beats + 1
            hint.color = msg == "tick" and { r = 1, g = 1, b = 1 } or { r = 0.6, g = 0.8, b = 1 }
            if beats <= 2 then
                Util.Log("guide: animation event " .. msg)
            end
        end
    end
    local badge = Engine.GameObject.Find("Canvas/GamePanel/FxButton")
    self.mask:DoGuide(badge)
    Util.Log("guide: showing the way to " .. self.mask.target.name)
end

function panel:OnHide()
    Util.Log("guide: step done")
end

function guide.Start()
    local panels = PanelMgr.instance
    DelayCallMgr.instance:Call(GUIDE_DELAY, function()
        panels:ShowPanel(GUIDE_PANEL_ID, panel, GlobalObjs.s_topPanel)
        panels:AddClick(Engine.GameObject.Find("Canvas/GamePanel/FxButton"), function()
            Util.Log("guide: the badge was tapped through the mask")
            panels:HidePanel(GUIDE_PANEL_ID)
        end)
        DelayCallMgr.instance:Call(GUIDE_SECONDS, function() panels:HidePanel(GUIDE_PANEL_ID) end)
    end)
end

return guide
