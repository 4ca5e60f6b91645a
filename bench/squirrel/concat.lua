-- append and len are calls in Squirrel: table.insert and the string's len method here.
local keys = {}
for i = 0, 800000 - 1 do table.insert(keys, "k" .. i) end
local total = 0
for _, k in ipairs(keys) do total = total + k:len() end
print(total)
