-- A small battle screen: blockers placed on a grid with AStar:AddET, the path from the start
-- to the end drawn as images, and an enemy walking along it while its hit-point bar drops.
local Util = Hearthkit.Util
local Vector2 = Engine.Vector2

local battle = {}

local BATTLE_PANEL, ENEMY = 2, 3 -- resource ids
local COLS, ROWS, CELL = 8, 6, 40
local STEP_SECONDS = 0.15
local COLOURS = {
    free = { r = 0.85, g = 0.85, b = 0.8 },
    blocked = { r = 0.3, g = 0.3, b = 0.35 },
    path = { r = 0.95, g = 0.8, b = 0.2 },
}

-- Cells are numbered column by column from 1, as the grid picture numbers path cells.
local function CellOf(number)
    local index = number - 1
    return math.floor(index / ROWS), index % ROWS
end

-- Cells have their pivot in a corner, the enemy in its centre.
local function Place(rect, x, y, inset)
    rect.anchoredPosition = Vector2.New(x * CELL + inset, y * CELL + inset)
end

-- One image per cell, coloured by what stands there and whether the path crosses it.
local function DrawGrid(grid, template, picture)
    local onPath = {}
    for i = COLS * ROWS + 1, #picture do
        onPath[picture[i]] = true
    end
    for number = 1, COLS * ROWS do
        local cell = Engine.Object.Instantiate(template, grid, false)
        cell.name = "Cell" .. number
        cell:SetActive(true)
        local x, y = CellOf(number)
        Place(cell.transform, x, y, 1)
        local colour = onPath[number] and COLOURS.path or (picture[number] > 2 and COLOURS.blocked or COLOURS.free)
        cell:GetComponent("Image").color = colour
    end
end

-- The path from the start to the end, as cell numbers: the picture lists it end first.
local function Route(picture)
    local route = {}
    for i = #picture, COLS * ROWS + 1, -1 do
        route[#route + 1] = picture[i]
    end
    return route
end

function battle.Show()
    local panel = ResourceManager.instance:InstantiateGameObject(BATTLE_PANEL)
    panel.transform:SetParent(GlobalObjs.s_gamePanel, false)
    local grid = panel.transform:Find("Grid")
    local template = panel.transform:Find("Cell").gameObject

    local astar = AStar.New()
    astar:SetData(Vector2.New(0, 0), Vector2.New(COLS - 1, ROWS - 1), Vector2.New(COLS, ROWS), 0)
    -- Each new entity takes the first cell, column by column, that keeps a way open; then the
    -- blockers are moved into a wall with one gap.
    local wall = { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 3, 3 }, { 3, 4 }, { 5, 5 }, { 5, 4 }, { 5, 3 }, { 5, 2 } }
    for _ = 1, 2 + #wall do
        astar:AddET()
    end
    for i, cell in ipairs(wall) do
        astar:SetETPos(2 + i, Vector2.New(cell[1], cell[2]))
    end
    local picture = astar:GetETPos()
    if #picture == 0 then
        Util.LogError("Battle: no path from the start to the end")
        return
    end
    DrawGrid(grid, template, picture)
    local route = Route(picture)
    Util.Log("Battle: path of " .. #route .. " cells: " .. table.concat(route, ","))

    local enemy = ResourceManager.instance:InstantiateGameObject(ENEMY)
    enemy.transform:SetParent(grid, false)
    local blood = enemy.transform:Find("Blood").gameObject:GetComponent("Slider")
    local step, elapsed = 1, 0
    local function Stand()
        local x, y = CellOf(route[step])
        Place(enemy.transform, x, y, CELL / 2)
    end
    Stand()
    Ticks.update:Add(function(deltaTime)
        elapsed = elapsed + deltaTime
        if step >= #route or elapsed < STEP_SECONDS then
            return
        end
        elapsed = 0
        step = step + 1
        Stand()
        blood.value = blood.value - 100 / #route
        if step == #route then
            -- The enemy's "Spark" carrier took the scene's first effect on its first update.
            local spark = enemy.transform:Find("Spark/HitSpark") ~= nil
            Util.Log("Battle: the enemy reached the end with " .. blood.value .. " hit points, spark riding along: "
                .. tostring(spark))
        end
    end)
end

return battle
