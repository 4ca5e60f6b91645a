local t = {}
for i = 0, 300000 - 1 do t["k" .. i] = i end
local sum = 0
for k, v in pairs(t) do sum = (sum + v) % 1000003 end
-- Indexed from 0 like the Squirrel array, so each step does the same arithmetic (elements 1..999
-- live in the table's array part, element 0 in its hash part).
local a = {}
for i = 0, 1000 - 1 do a[i] = 0 end
for i = 0, 8000000 - 1 do
    local j = i % 1000
    a[j] = a[j] + 1
end
print(sum + a[7])
