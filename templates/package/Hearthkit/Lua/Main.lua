-- {{NAME}}: the game's entry points. State lives in the global table Main, which survives a
-- live reload (`hearthkit dev`): this file runs again, keeps Main and replaces its functions.
local Util = Hearthkit.Util

Main = Main or { frames = 0 }

function Main.Init()
    Util.Log("Main.Init: " .. I18N.GetStr(1))
    -- The localised label: its I18NText component shows string 1 of i18nAppStrings in the
    -- player's language once it is active (the strings are loaded by now).
    Engine.GameObject.Find("Canvas/TopPanel").transform:Find("Title").gameObject:SetActive(true)
    -- A table of the configuration archive: rows keyed by their position as text ("1", "2",
    -- ...), every value a string.
    local levels = Util.ReadXMLConfigFile("levels")
    local i = 1
    while levels[tostring(i)] do
        local row = levels[tostring(i)]
        Util.Log(I18N.GetStr(2, { row.id }) .. ": " .. row.name .. ", " .. row.enemies .. " enemies")
        i = i + 1
    end
end

function Main.Start()
    Util.Log("Main.Start")
    if not Main.ticking then
        Main.ticking = true
        Ticks.update:Add(function(deltaTime) Main.Tick(deltaTime) end)
    end
end

-- Called every frame; reaches the newest Main.Tick, so a reload takes effect at once.
function Main.Tick(deltaTime)
    Main.frames = Main.frames + 1
    if Main.frames % 60 == 0 then
        Util.Log("Main.Tick: " .. Main.frames .. " frames")
    end
end
