-- A module the demo loads with require("game.greeting").
local greeting = {}

function greeting.For(name)
    return "Hello, " .. name .. "!"
end

return greeting
