// regexp: searches, captures, whole-text matches and compiler errors.
function range(r) {
    return r == null ? "null" : "[" + r.begin + "," + r.end + ")";
}

function ranges(a) {
    if (a == null) return "null";
    local s = "";
    foreach (r in a) s += range(r);
    return s;
}

local searches = [
    ["a.*b", "axbyb"],
    ["\\w+\\b", "ab cd"],
    ["a+a", "aaa"],
    ["a.", "a"],
    ["a.*", "a"],
    ["(a|ab)c", "abc"],
    ["\\bfoo", "a foo b"],
    ["foo\\b", "a foo b"],
    ["$", "abc"],
    ["x*", ""],
    ["x*", "abc"],
    [")", "a)"],
    ["*a", "b*a"],
    ["a??", "xa?"],
    ["[z-a]", "az"],
    ["[a-\\d]", "xc"],
    ["[^a-c]+", "abxyc"],
    ["\\d{2,3}", "a12345"],
    ["\\d{2}", "a12345"],
    ["a{3,1}", "aaaa"],
    ["^b", "ab"],
    ["b$", "abb"],
    ["\\x+", "zz0fG"],
    ["(?:ab)+", "xababa"],
    ["\\d+", "abc"],
    ["[\\s]+", "a \t b"],
    ["a|b|c", "zzc"],
];
foreach (c in searches) {
    print("search " + c[0] + " in '" + c[1] + "' => " + range(regexp(c[0]).search(c[1])) + "\n");
}
print("search a in 'abcabc' from 2 => " + range(regexp("a").search("abcabc", 2)) + "\n");

local captures = [
    ["(a)+", "aaa"],
    ["(?:b|(a))(c)", "bc"],
    ["(a)|(b)", "b"],
    ["(\\w+) (\\w+)", "hello world"],
    ["(x*)y", "zzy"],
    ["z", "abc"],
];
foreach (c in captures) {
    print("capture " + c[0] + " in '" + c[1] + "' => " + ranges(regexp(c[0]).capture(c[1])) + "\n");
}
print("capture (b) in 'abcb' from 2 => " + ranges(regexp("(b)").capture("abcb", 2)) + "\n");

local matches = [
    ["a*", ""],
    ["a*", "aaa"],
    ["a*", "aab"],
    ["abc", "abcd"],
    ["[0-9]+\\.[0-9]+", "3.25"],
    ["a.", "a"],
];
foreach (c in matches) {
    print("match " + c[0] + " on '" + c[1] + "' => " + regexp(c[0]).match(c[1]) + "\n");
}

print("subexpcount => " + regexp("(a)(?:b)(c(d))").subexpcount() + "\n");
print("typeof => " + typeof regexp("a") + "\n");

local bad = [
    "a**", "a)", "", "(", "(a", "(?a)", "[]", "[^]", "[abc", "[a-]", "[\\d-z]",
    "a{x}", "a{2x", "a{2,", "a{2,3", "a{1234567890}", "a\tb",
];
foreach (p in bad) {
    try {
        regexp(p);
        print("compile '" + p + "' => ok\n");
    } catch (e) {
        print("compile '" + p + "' => error: " + e + "\n");
    }
}

// Matches too deep or too long for the matcher's limits are script errors from every method.
function repeated(text, count) {
    local out = "";
    for (local i = 0; i < count; i++) out += text;
    return out;
}
local deep = regexp(repeated("a+", 2100)), as = repeated("a", 2100);
foreach (method in ["match", "search", "capture"]) {
    try {
        deep[method](as);
        print(method + " 2100 'a+' => ok\n");
    } catch (e) {
        print(method + " 2100 'a+' => error: " + e + "\n");
    }
}
try {
    regexp(".*x").search(repeated("a", 20000));
    print("search '.*x' in 20000 a => ok\n");
} catch (e) {
    print("search '.*x' in 20000 a => error: " + e + "\n");
}
print("4000 alternatives => " + regexp(repeated("a|", 4000) + "b").match("b") + "\n");

// Offsets along a text: the text is the C string at the offset, ending at the first zero byte at or after it,
// and a match may reach one past its end ('.' takes the terminating zero). Offsets outside the string (below
// 0, past its end) find nothing. A whole-text match ends at the first zero byte: what follows never matches.
local zero = format("%c", 0);
local texts = [
    ["abcabc", "abcabc"],
    ["ab<0>cab", "ab" + zero + "cab"],
    ["abc<0>", "abc" + zero],
    ["ab<0>cab<0>ca", "ab" + zero + "cab" + zero + "ca"],
];
local patterns = ["a", "b", "c", "c.", "b.", "(a)(b)", "(\\w+)$", "$", "x*", "^."];
foreach (t in texts) {
    local last = t[1].len() + 1 > 7 ? t[1].len() + 1 : 7;
    foreach (p in patterns) {
        local r = regexp(p), line = "";
        for (local start = -1; start <= last; start++) {
            line += " " + start + ":" + range(r.search(t[1], start)) + ranges(r.capture(t[1], start));
        }
        print("'" + p + "' along '" + t[0] + "' =>" + line + "\n");
    }
    print("match 'ab' on '" + t[0] + "' => " + regexp("ab").match(t[1]) + ", 'ab.' => " + regexp("ab.").match(t[1]) +
          ", '\\w+' => " + regexp("\\w+").match(t[1]) + ", 'ab.\\w+' => " + regexp("ab.\\w+").match(t[1]) + "\n");
}
