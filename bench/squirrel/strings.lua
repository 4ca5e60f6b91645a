-- Same operations as strings.nut: three two-operand concatenations (Squirrel's + makes a string at
-- each step), a global format function, and len/slice as method calls on the string.
format = string.format
local total = 0
local buf = ""
for i = 0, 400000 - 1 do
    local line = (("item " .. i) .. ": ") .. format("%5d|%s|%.2f", i % 1000, "x", i * 0.5)
    total = total + line:len()
    buf = buf .. line:sub(1, 4)
    if buf:len() > 2000 then
        total = total + buf:len()
        buf = ""
    end
end
print(total)
