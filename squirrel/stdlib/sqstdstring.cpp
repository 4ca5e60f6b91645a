/*
 * Implements the script-visible string functions and the regexp class on top of SQRex and
 * SQFormatter, plus the exported C wrappers around them. Script calls read their arguments from
 * the VM stack; the argument masks in the registration tables decide which types reach them. A
 * regexp instance owns a compiled SQRex through its user pointer, and a release hook frees it.
 * Formatting adapts stack values through StackArguments and copies the result into the VM scratch
 * pad. Registration installs the class and the functions into the table on top of the stack.
 */
#include <sqstdstring.h>
#include <sqstringtext.h>

#include "sqstdformatter.h"
#include "sqstdrex.h"
#include "sqstdstream.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

namespace {

// The stack values after the format string as `format` arguments.
class StackArguments : public FormatArguments {
public:
    // first is the stack index of the first value after the format string. count_ is zero or
    // negative when none follow, and count() clamps it to 0. Each accessor's i counts from first.
    StackArguments(HSQUIRRELVM v, SQInteger first) : v_(v), first_(first), count_(sq_gettop(v) - first + 1) {}
    int count() const override { return count_ > 0 ? count_ : 0; }
    Kind kind(int i) const override
    {
        switch (sq_gettype(v_, first_ + i)) {
        case OT_INTEGER: return Kind::Integer;
        case OT_FLOAT: return Kind::Float;
        case OT_STRING: return Kind::String;
        default: return Kind::Other;
        }
    }
    int integerValue(int i) const override
    {
        SQInteger n = 0;
        sq_getinteger(v_, first_ + i, &n);
        return n;
    }
    double floatValue(int i) const override
    {
        SQFloat f = 0;
        sq_getfloat(v_, first_ + i, &f);
        return f;
    }
    std::string_view stringValue(int i) const override
    {
        const SQChar *s = nullptr;
        sq_getstring(v_, first_ + i, &s);
        // The length comes from sq_getsize, so embedded zero bytes stay in the view.
        return {s, static_cast<std::size_t>(sq_getsize(v_, first_ + i))};
    }

private:
    HSQUIRRELVM v_;
    SQInteger first_;
    int count_;
};

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct StringArg {
    const SQChar *s = nullptr;
    SQInteger len = 0;
};

// Gives the pointer and byte length of the string at idx; the argument masks guarantee it is a
// string.
StringArg stringArg(HSQUIRRELVM v, SQInteger idx)
{
    StringArg a;
    sq_getstring(v, idx, &a.s);
    a.len = sq_getsize(v, idx);
    return a;
}

SQInteger str_format(HSQUIRRELVM v)
{
    SQChar *out = nullptr;
    SQInteger len = 0;
    // The formatted text lives in the VM scratch pad and is pushed with its measured length.
    if (SQ_FAILED(sqstd_format(v, 2, &len, &out)))
        return SQ_ERROR;
    sq_pushstring(v, out, len);
    return 1;
}

SQInteger str_strip(HSQUIRRELVM v)
{
    StringArg a = stringArg(v, 2);
    const SQChar *begin = a.s, *end = a.s + a.len;
    // Working on the measured length keeps embedded zeros in the result; only white space at both
    // ends goes, so "  a b " gives "a b".
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    sq_pushstring(v, begin, end - begin);
    return 1;
}

SQInteger str_lstrip(HSQUIRRELVM v)
{
    StringArg a = stringArg(v, 2);
    const SQChar *begin = a.s, *end = a.s + a.len;
    while (begin < end && isSpace(*begin))
        ++begin;
    // The result is a C string: it ends at an embedded zero.
    sq_pushstring(v, begin, -1);
    return 1;
}

SQInteger str_rstrip(HSQUIRRELVM v)
{
    StringArg a = stringArg(v, 2);
    // An empty string is returned as is, since last would otherwise point before the start.
    if (a.len == 0) {
        sq_pushstring(v, a.s, 0);
        return 1;
    }
    // Scans back from the end but never removes the first character.
    const SQChar *last = a.s + a.len - 1;
    while (last > a.s && isSpace(*last))
        --last;
    sq_pushstring(v, a.s, last - a.s + 1);
    return 1;
}

SQInteger str_split(HSQUIRRELVM v)
{
    const SQChar *str = nullptr, *seps = nullptr;
    sq_getstring(v, 2, &str);
    sq_getstring(v, 3, &seps);
    // seps and str are read as C strings: each stops at its first zero byte.
    if (*seps == '\0')
        return sq_throwerror(v, "empty separators string");
    sq_newarray(v, 0);
    const SQChar *p = str;
    for (;;) {
        // Runs of separators count as one, and leading or trailing separators give no piece:
        // "a,,b," split on "," gives ["a", "b"].
        while (*p && std::strchr(seps, *p))
            ++p;
        if (!*p)
            break;
        const SQChar *start = p;
        while (*p && !std::strchr(seps, *p))
            ++p;
        sq_pushstring(v, start, p - start);
        sq_arrayappend(v, -2);
    }
    return 1;
}

// --- regexp class ---

SQInteger rexReleaseHook(SQUserPointer p, SQInteger)
{
    // Runs when the instance is released and deletes the SQRex the constructor attached.
    sqstd_rex_free(static_cast<SQRex *>(p));
    return 1;
}

SQRex *selfRex(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    sq_getinstanceup(v, 1, &p, nullptr);
    // sq_throwerror only records the error; returning nullptr lets each caller return SQ_ERROR
    // itself.
    if (!p)
        sq_throwerror(v, "the regexp is not compiled");
    return static_cast<SQRex *>(p);
}

void pushRange(HSQUIRRELVM v, SQInteger begin, SQInteger end)
{
    // Leaves a table {begin, end} on top of the stack; each sq_newslot uses -3 because the key and
    // value sit above the table.
    sq_newtable(v);
    sq_pushstring(v, "begin", -1);
    sq_pushinteger(v, begin);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "end", -1);
    sq_pushinteger(v, end);
    sq_newslot(v, -3, SQFalse);
}

// Runs a search of `this` over argument 2 from the optional start offset in argument 3: 1 when found,
// 0 when not (also for a start outside the string), SQ_ERROR when the search was abandoned at its depth or
// step limit (a script error, not a "no").
SQInteger searchArgs(HSQUIRRELVM v, SQRex *rex, const SQChar *&text, const SQChar *&begin, const SQChar *&end)
{
    SQInteger start = 0;
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &start);
    // The text is the C string at the start: it ends at the first zero byte at or after it. The string keeps
    // what was measured, so a parser walking a long text by offsets pays for what each search looks at.
    const SQChar *from = nullptr;
    SQInteger len = 0;
    // A start outside the string fails here; the error is cleared and 0 returned, so the script
    // gets null rather than an error.
    if (SQ_FAILED(sq_getstringtext(v, 2, start, &from, &len))) {
        sq_reseterror(v);
        return 0;
    }
    // Reported offsets count from the string's start: with start 5 and a match at from + 2, begin
    // is 7.
    text = from - start;
    if (rex->searchRange(from, from + len, begin, end))
        return 1;
    return rex->matchError() ? sq_throwerror(v, rex->matchError()) : 0;
}

SQInteger rex_search(HSQUIRRELVM v)
{
    SQRex *rex = selfRex(v);
    if (!rex)
        return SQ_ERROR;
    const SQChar *text = nullptr, *begin = nullptr, *end = nullptr;
    SQInteger found = searchArgs(v, rex, text, begin, end);
    if (found != 1)
        return found;
    // begin and end are byte offsets, with end exclusive.
    pushRange(v, begin - text, end - text);
    return 1;
}

SQInteger rex_capture(HSQUIRRELVM v)
{
    SQRex *rex = selfRex(v);
    if (!rex)
        return SQ_ERROR;
    const SQChar *text = nullptr, *begin = nullptr, *end = nullptr;
    SQInteger found = searchArgs(v, rex, text, begin, end);
    if (found != 1)
        return found;
    sq_newarray(v, 0);
    // Entry 0 is the whole match, and later entries follow the capture numbers, which are in
    // opening-parenthesis order.
    for (int i = 0; i < rex->subExpCount(); ++i) {
        const SQRex::Capture &c = rex->subExp(i);
        // A group that recorded nothing (or matched empty) reads as {0, 0}.
        if (c.len == 0)
            pushRange(v, 0, 0);
        else
            pushRange(v, c.begin - text, c.begin - text + c.len);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger rex_match(HSQUIRRELVM v)
{
    SQRex *rex = selfRex(v);
    if (!rex)
        return SQ_ERROR;
    const SQChar *text = nullptr;
    SQInteger len = 0;
    // Matches the whole string from offset 0; an abandoned match becomes a script error rather
    // than false.
    sq_getstringtext(v, 2, 0, &text, &len);
    bool matched = rex->match(text, text + len);
    if (rex->matchError())
        return sq_throwerror(v, rex->matchError());
    sq_pushbool(v, matched ? SQTrue : SQFalse);
    return 1;
}

SQInteger rex_subexpcount(HSQUIRRELVM v)
{
    SQRex *rex = selfRex(v);
    if (!rex)
        return SQ_ERROR;
    sq_pushinteger(v, rex->subExpCount());
    return 1;
}

SQInteger rex_constructor(HSQUIRRELVM v)
{
    const SQChar *pattern = nullptr, *error = nullptr;
    sq_getstring(v, 2, &pattern);
    SQRex *rex = sqstd_rex_compile(pattern, &error);
    if (!rex)
        return sq_throwerror(v, error);
    // The instance owns rex from here on, and the release hook deletes it.
    sq_setinstanceup(v, 1, rex);
    sq_setreleasehook(v, 1, rexReleaseHook);
    return 0;
}

SQInteger rex__typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "regexp", -1);
    return 1;
}

// Each entry gives name, function, parameter count (negative means at least that many) and type
// mask; "xsn" asks for an instance, a string and an optional number.
const SQRegFunction kRexMethods[] = {
    {"constructor", rex_constructor, 2, ".s"},
    {"search", rex_search, -2, "xsn"},
    {"match", rex_match, 2, "xs"},
    {"capture", rex_capture, -2, "xsn"},
    {"subexpcount", rex_subexpcount, 1, "x"},
    {"_typeof", rex__typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction kStringFunctions[] = {
    {"format", str_format, -2, ".s"},
    {"strip", str_strip, 2, ".s"},
    {"lstrip", str_lstrip, 2, ".s"},
    {"rstrip", str_rstrip, 2, ".s"},
    {"split", str_split, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

extern "C" {

SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error)
{
    // The nothrow new lets an allocation failure be reported through error, like a compile
    // failure.
    auto *rex = new (std::nothrow) SQRex();
    if (!rex) {
        if (error)
            *error = "out of memory";
        return nullptr;
    }
    const char *message = nullptr;
    // error may be null, in which case the message is dropped.
    if (!rex->compile(pattern, message)) {
        if (error)
            *error = message;
        delete rex;
        return nullptr;
    }
    return rex;
}

void sqstd_rex_free(SQRex *exp) { delete exp; }

SQBool sqstd_rex_match(SQRex *exp, const SQChar *text)
{
    // text is a C string, so the match covers the bytes up to its first zero.
    return exp->match(text, text + std::strlen(text)) ? SQTrue : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end, const SQChar **out_begin,
                             const SQChar **out_end)
{
    const char *b = nullptr, *e = nullptr;
    // out_begin and out_end are optional, and neither is written on failure.
    if (!exp->searchRange(text_begin, text_end, b, e))
        return SQFalse;
    if (out_begin)
        *out_begin = b;
    if (out_end)
        *out_end = e;
    return SQTrue;
}

SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin, const SQChar **out_end)
{
    return sqstd_rex_searchrange(exp, text, text + std::strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex *exp) { return exp->subExpCount(); }

SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp)
{
    // An out-of-range n answers false; a group that did not record gives a null begin and length
    // 0.
    if (n < 0 || n >= exp->subExpCount())
        return SQFalse;
    subexp->begin = exp->subExp(n).begin;
    subexp->len = exp->subExp(n).len;
    return SQTrue;
}

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output)
{
    // The arguments are found by position after the format string, so work with an absolute index.
    if (nformatstringidx < 0)
        nformatstringidx += sq_gettop(v) + 1;
    const SQChar *fmt = nullptr;
    if (SQ_FAILED(sq_getstring(v, nformatstringidx, &fmt)))
        return SQ_ERROR;
    std::string_view format(fmt, static_cast<std::size_t>(sq_getsize(v, nformatstringidx)));
    StackArguments args(v, nformatstringidx + 1);
    std::string out;
    const char *error = nullptr;
    if (!SQFormatter::format(format, args, out, error))
        return sq_throwerror(v, error);
    // Asks for size + 1 bytes so the copy ends with a zero, while outlen still counts any embedded
    // zeros.
    SQChar *dest = sq_getscratchpad(v, static_cast<SQInteger>(out.size()) + 1);
    std::memcpy(dest, out.data(), out.size());
    dest[out.size()] = '\0';
    *outlen = static_cast<SQInteger>(out.size());
    *output = dest;
    return SQ_OK;
}

SQInteger sqstd_register_stringlib(HSQUIRRELVM v)
{
    // Expects a table on top of the stack. The regexp class is filled while it is on top, then
    // stored in the table at -3; after that the string functions go into the same table.
    sq_pushstring(v, "regexp", -1);
    sq_newclass(v, SQFalse);
    for (const SQRegFunction *f = kRexMethods; f->name; ++f)
        sqstdRegisterFunction(v, -1, *f, true);
    sq_newslot(v, -3, SQFalse);
    for (const SQRegFunction *f = kStringFunctions; f->name; ++f)
        sqstdRegisterFunction(v, -1, *f, true);
    return 1;
}

} // extern "C"
