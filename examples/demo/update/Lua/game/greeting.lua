-- A module the demo loads with require("game.greeting"): the version that the demo's update
-- pack (resources 1.0.0.1) delivers.
local greeting = {}

function greeting.For(name)
    return "Hello again, " .. name .. "! These words came with the update to resources 1.0.0.1."
end

return greeting
