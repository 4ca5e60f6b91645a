-- Squirrel's yield is an instruction: the generator reaches coroutine.yield through a local. The
-- thread calls a global, as suspend is in Squirrel.
local yield = coroutine.yield
local function gen(n)
    return coroutine.wrap(function() for i = 0, n - 1 do yield(i) end end)
end
suspend = coroutine.yield
local s = 0
for v in gen(4000000) do s = s + (v & 1) end
local th = coroutine.wrap(function() local i = 0 while true do suspend(i & 1) i = i + 1 end end)
s = s + th()
for i = 0, 100000 - 1 do s = s + th() end
print(s)
