-- The demo's effect button: a press plays the spark effect (its click sound comes from the
-- button's ButtonSound in the scene). One second after the start the demo presses it itself,
-- so that a run without a player shows and plays both.
local Util = Hearthkit.Util

local effects = {}

local SPARK_ID = 4
local SPARK_SECONDS = 1.5

function effects.Start()
    local button = Engine.GameObject.Find("Canvas/GamePanel/FxButton"):GetComponent("Button")
    button.onClick:AddListener(function()
        local fx = ParticleManager.instance:PlayParticle(SPARK_ID, SPARK_SECONDS, true)
        -- Under the button, the canvas draws the sparks over it, in the button's pixels.
        if fx then
            fx.transform:SetParent(button.transform, false)
        end
        Util.Log("effect button: " .. (fx and fx.name or "no effect"))
    end)
    DelayCallMgr.instance:Call(1, function() button.onClick:Invoke() end)
end

return effects
