// A float constant as the operand of the next instruction, on every kind of left operand: locals
// and temporaries, integers, floats, strings, a class with _add, and a failing case.
function p(x) { print(x + "\n") }
local f = 1, g = 2.25, s = "s"
f += 0.5
g -= 0.75
s += 0.5
p(f + " " + g + " " + s)
local n = 3
p(n * 0.5 + " " + (n / 0.25) + " " + (g % 0.5) + " " + (n % 0.5))
class V {
    x = 0.0
    constructor(a) { x = a }
    function _add(o) { return V(x + o) }
    function _tostring() { return "V(" + x + ")" }
}
local v = V(1.0)
v += 0.25
p(v)
local t = null
try { t += 0.5 } catch (e) { p(e) }
try { t = t * 1.5 } catch (e) { p(e) }
for (local k = 0.0, i = 0; i < 3; i++) { k += 0.5; p(k) }
