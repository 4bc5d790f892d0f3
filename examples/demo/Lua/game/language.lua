-- Shows a localised string, switches the language live and reads a configuration table.
local Util = Hearthkit.Util

local language = {}

local function WelcomeText()
    return Engine.GameObject.Find("Canvas/TopPanel/WelcomeText"):GetComponent("Text").text
end

-- The label waits inactive in the scene: it reads its string once the strings are loaded.
local function ShowWelcome()
    Engine.GameObject.Find("Canvas/TopPanel").transform:Find("WelcomeText").gameObject:SetActive(true)
end

function language.Show()
    Util.Log("I18N: " .. I18N.GetStr(1) .. " | " .. I18N.GetStr(100, { 3 }))
    ShowWelcome()
    Util.Log("I18NText before the change: " .. WelcomeText())
    local previous = LanguageMgr.instance.languageIndex
    LanguageMgr.instance:ChangeLanguageType(previous == 2 and 0 or 2)
    Util.Log("I18NText after the change: " .. WelcomeText() .. " (" .. I18N.GetStr(101) .. ")")
    LanguageMgr.instance:ChangeLanguageType(previous)

    local resources = Util.ReadXMLConfigFile("resources")
    local rows = 0
    for _ in pairs(resources) do rows = rows + 1 end
    Util.Log("resources table: " .. rows .. " rows, row 1 is " .. tostring(resources["1"] and resources["1"].editorPath))
end

return language
