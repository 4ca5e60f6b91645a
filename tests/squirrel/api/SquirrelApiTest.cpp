// C API behaviour that needs no compiler: natives and their parameter checks, classes and
// instances, arrays, error texts.
#include <gtest/gtest.h>
#include <squirrel.h>
#include <sqstringtext.h>

#include <string>
#include <vector>

namespace {

class SquirrelApiTest : public ::testing::Test {
protected:
    void SetUp() override { v = sq_open(1024); }
    void TearDown() override { sq_close(v); }

    // Pushes the VM's last error, reads it as a string and pops it again, so the stack height is
    // unchanged afterwards; a last error that is not a string (for example none at all) comes back
    // as "<not a string>".
    std::string LastError() {
        sq_getlasterror(v);
        const SQChar *s = nullptr;
        std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
        sq_pop(v, 1);
        return r;
    }
    // Unlike LastError, this leaves the value on the stack, so the caller must pop it.
    std::string TopString() {
        const SQChar *s = nullptr;
        return SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "<not a string>";
    }
    HSQUIRRELVM v = nullptr;
};

// Inside a native, the stack holds `this` followed by the arguments, so sq_gettop counts both:
// called with the root table and one integer, it returns 2.
SQInteger ReturnArgCount(HSQUIRRELVM v) {
    sq_pushinteger(v, sq_gettop(v));
    return 1;
}

SQInteger ReturnFreeVariables(HSQUIRRELVM v) {
    // this, one argument, then the free variables
    SQInteger a = 0, b = 0;
    sq_getinteger(v, 3, &a);
    sq_getinteger(v, 4, &b);
    // With free variables 7 and 2 this yields 7 * 10 + 2 = 72, which shows that stack slot 3 holds
    // the value that was on top when the closure was made.
    sq_pushinteger(v, a * 10 + b);
    return 1;
}

// sq_throwerror sets the last error and returns a failing result, which the native hands back so
// that the call itself fails.
SQInteger Fail(HSQUIRRELVM v) { return sq_throwerror(v, "native failed"); }

// One row of the parameter-check table: the count and type mask given to sq_setparamscheck, the
// argument to pass, and the error text expected.
struct ParamCase {
    SQInteger nparamscheck;
    const char *mask;
    int kind;  // argument pushed after `this`: 0 none, 1 integer, 2 string, 3 bool, 4 native closure
    const char *expectedError;  // nullptr = call succeeds
};

// Traced cases: count 2 with "ts|n" means exactly `this` plus one string-or-number, so a bool is
// refused; -2 demands at least two values and -1 at least one, so the bare `this` call fails and
// passes respectively; SQ_MATCHTYPEMASKSTRING takes the count from the mask, so "tb" needs two;
// "x" rejects the root table as `this`.
TEST_F(SquirrelApiTest, ParamsCheckAcceptsAndRefuses) {
    const ParamCase cases[] = {
        {2, "ts|n", 1, nullptr},
        {2, "ts|n", 2, nullptr},
        {2, "ts|n", 3, "parameter 1 has an invalid type 'bool' ; expected: 'integer|float|string'"},
        {2, "t.", 3, nullptr},
        {2, "tc", 1, "parameter 1 has an invalid type 'integer' ; expected: 'function|function'"},
        {2, "tc", 4, nullptr},
        {2, nullptr, 0, "wrong number of parameters"},
        {-2, nullptr, 0, "wrong number of parameters"},
        {-1, nullptr, 0, nullptr},
        {SQ_MATCHTYPEMASKSTRING, "tb", 3, nullptr},
        {SQ_MATCHTYPEMASKSTRING, "tb", 0, "wrong number of parameters"},
        {1, "x", 0, "parameter 0 has an invalid type 'table' ; expected: 'instance'"},
    };
    for (const ParamCase &c : cases) {
        sq_newclosure(v, ReturnArgCount, 0);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_setparamscheck(v, c.nparamscheck, c.mask)));
        sq_pushroottable(v);
        switch (c.kind) {
        case 1: sq_pushinteger(v, 5); break;
        case 2: sq_pushstring(v, "s", -1); break;
        case 3: sq_pushbool(v, SQTrue); break;
        case 4: sq_newclosure(v, Fail, 0); break;
        default: break;
        }
        // The count given to sq_call includes `this`, and it matches the value ReturnArgCount
        // reports on success.
        SQInteger nargs = c.kind ? 2 : 1;
        SQRESULT r = sq_call(v, nargs, SQTrue, SQFalse);
        if (c.expectedError) {
            EXPECT_TRUE(SQ_FAILED(r)) << c.mask;
            EXPECT_EQ(LastError(), c.expectedError) << (c.mask ? c.mask : "(null)");
            // A failed call leaves the closure on the stack, and it is removed here.
            sq_pop(v, 1);
        } else {
            ASSERT_TRUE(SQ_SUCCEEDED(r)) << (c.mask ? c.mask : "(null)") << " " << LastError();
            SQInteger n = 0;
            sq_getinteger(v, -1, &n);
            EXPECT_EQ(n, nargs);
            // Removes the returned value and the closure beneath it.
            sq_pop(v, 2);
        }
        // Each row must leave the stack empty, or the next row's indexes would be off.
        EXPECT_EQ(sq_gettop(v), 0);
    }
}

TEST_F(SquirrelApiTest, InvalidTypemaskAndNonNative) {
    sq_newclosure(v, ReturnArgCount, 0);
    // "z" is not a type letter, so the whole mask is refused.
    EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 1, "tz")));
    EXPECT_EQ(LastError(), "invalid typemask");
    // The integer now sits above the closure, and sq_setparamscheck acts on the top value, which
    // is not a native closure.
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 1, "t")));
    EXPECT_EQ(LastError(), "native closure expected");
}

TEST_F(SquirrelApiTest, FreeVariablesFollowArgumentsTopValueFirst) {
    sq_pushinteger(v, 2);  // becomes free variable 1
    sq_pushinteger(v, 7);  // top: free variable 0
    // The two pushed values are consumed as free variables, leaving only the closure.
    sq_newclosure(v, ReturnFreeVariables, 2);
    sq_pushroottable(v);
    sq_pushinteger(v, 0);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
    SQInteger n = 0;
    sq_getinteger(v, -1, &n);
    EXPECT_EQ(n, 72);
}

TEST_F(SquirrelApiTest, NativeErrorLeavesCalleeAndSetsLastError) {
    sq_newclosure(v, Fail, 0);
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
    // The failed call leaves only the closure behind, and the VM returns to idle, so the host can
    // make another call.
    EXPECT_EQ(sq_gettop(v), 1);
    EXPECT_EQ(LastError(), "native failed");
    EXPECT_EQ(sq_getvmstate(v), SQ_VMSTATE_IDLE);
}

TEST_F(SquirrelApiTest, WrongArgumentTypeTexts) {
    const SQChar *s;
    sq_pushinteger(v, 42);
    EXPECT_TRUE(SQ_FAILED(sq_getstring(v, -1, &s)));
    // The error text shows the offending value itself, not its type name: 42 here and 2.5 for the
    // float below.
    EXPECT_EQ(LastError(), "wrong argument type, expected 'string' got '42'");
    sq_pushfloat(v, 2.5f);
    EXPECT_TRUE(SQ_FAILED(sq_getstring(v, -1, &s)));
    EXPECT_EQ(LastError(), "wrong argument type, expected 'string' got '2.5'");
    sq_newtable(v);
    sq_pushinteger(v, 1);
    EXPECT_TRUE(SQ_FAILED(sq_arrayappend(v, -2)));
    EXPECT_EQ(LastError(), "wrong argument type, expected 'array' got 'table'");
    // The failed append left the integer on the stack, so this pops it and the table, leaving 42
    // and 2.5.
    sq_pop(v, 2);
    sq_pushbool(v, SQTrue);
    EXPECT_EQ(sq_getsize(v, -1), -1);
    EXPECT_EQ(LastError(), "unexpected type bool");
    SQInteger i = 0;
    // Index -2 is now the float 2.5, and sq_getinteger is expected to accept a float, truncating
    // it to 2.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, -2, &i)));
    EXPECT_EQ(i, 2);
}

TEST_F(SquirrelApiTest, ArrayOperations) {
    sq_newarray(v, 0);
    for (SQInteger i = 1; i <= 3; i++) {
        sq_pushinteger(v, i);
        sq_arrayappend(v, -2);
    }
    sq_pushinteger(v, 0);
    // [1,2,3] becomes [0,1,2,3].
    EXPECT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, -2, 0)));
    sq_pushinteger(v, 9);
    EXPECT_TRUE(SQ_FAILED(sq_arrayinsert(v, -2, 9)));
    EXPECT_EQ(LastError(), "index out of range");
    EXPECT_EQ(sq_gettop(v), 1);  // value popped anyway
    // Reversal gives [3,2,1,0]; removing index 0 leaves [2,1,0], so index 5 is out of range.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_arrayreverse(v, -1)));
    EXPECT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, -1, 0)));
    EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, -1, 5)));
    EXPECT_TRUE(SQ_FAILED(sq_arrayresize(v, -1, -1)));
    EXPECT_EQ(LastError(), "negative size");
    std::string seen;
    // A null pushed above the array is the starting iterator; each sq_next pushes a key and a
    // value, which are popped after reading, and the iterator is popped when the walk ends.
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, -2))) {
        SQInteger k, val;
        sq_getinteger(v, -2, &k);
        sq_getinteger(v, -1, &val);
        seen += std::to_string(k) + "=" + std::to_string(val) + " ";
        sq_pop(v, 2);
    }
    sq_pop(v, 1);
    EXPECT_EQ(seen, "0=2 1=1 2=0 ");
    // Passing SQTrue pushes the removed last element, 0, and leaves [2,1].
    EXPECT_TRUE(SQ_SUCCEEDED(sq_arraypop(v, -1, SQTrue)));
    SQInteger last = -1;
    sq_getinteger(v, -1, &last);
    EXPECT_EQ(last, 0);
    sq_pop(v, 1);
    sq_arrayresize(v, -1, 0);
    // After resizing to zero, there is nothing left to pop.
    EXPECT_TRUE(SQ_FAILED(sq_arraypop(v, -1, SQFalse)));
    EXPECT_EQ(LastError(), "empty array");
}

TEST_F(SquirrelApiTest, ClassMembersFieldsAndLocking) {
    sq_newclass(v, SQFalse);
    sq_pushstring(v, "field", -1);
    sq_pushinteger(v, 3);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "method", -1);
    sq_newclosure(v, ReturnArgCount, 0);
    sq_newslot(v, -3, SQFalse);
    sq_newclass(v, SQTrue);  // derived from it (base popped)
    // The stack is now the derived class, then its instance; "field" is read through the base.
    sq_createinstance(v, -1);
    sq_pushstring(v, "field", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    SQInteger n = 0;
    sq_getinteger(v, -1, &n);
    EXPECT_EQ(n, 3);
    sq_pop(v, 1);
    sq_pushstring(v, "field", -1);
    sq_pushinteger(v, 4);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_set(v, -3)));
    sq_pushstring(v, "method", -1);
    sq_pushinteger(v, 4);
    // A method slot cannot be overwritten through an instance.
    EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));
    EXPECT_EQ(LastError(), "the index 'method' does not exist");
    // The failed sq_set left its key and value behind, so three pops remove them and the instance,
    // leaving the derived class.
    sq_pop(v, 3);
    // The class is locked by its first instance.
    sq_pushstring(v, "late", -1);
    sq_pushinteger(v, 1);
    // The new slot is expected to report success while still setting the refusal text as the last
    // error.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
    EXPECT_EQ(LastError(), "trying to modify a class that has already been instantiated");
    EXPECT_TRUE(SQ_FAILED(sq_setclassudsize(v, -1, 8)));
    EXPECT_EQ(LastError(), "the class is locked");
    // Pushes the base class above the derived one.
    sq_getbase(v, -1);
    EXPECT_EQ(sq_gettype(v, -1), OT_CLASS);
    sq_createinstance(v, -2);
    // sq_instanceof tests the instance on top against the class just below it.
    EXPECT_EQ(sq_instanceof(v), SQTrue);  // instance of the derived class, tested against its base
    sq_pop(v, 1);
    sq_newclass(v, SQFalse);
    // The derived class is now at -3, beneath the base and the unrelated class just made.
    sq_createinstance(v, -3);
    EXPECT_EQ(sq_instanceof(v), SQFalse);
    sq_pop(v, 2);
    sq_pushinteger(v, 1);
    // A non-instance on top makes sq_instanceof return -1 rather than a boolean.
    EXPECT_EQ(sq_instanceof(v), static_cast<SQBool>(-1));
    EXPECT_EQ(LastError(), "invalid param type");
}

TEST_F(SquirrelApiTest, InstanceTypeTagSearchesAncestors) {
    static int tag;
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &tag);
    sq_newclass(v, SQTrue);
    sq_createinstance(v, -1);
    SQUserPointer p = nullptr;
    // The tag was set only on the base class, yet the derived class's instance matches it, so the
    // lookup climbs to ancestors.
    EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tag)));
    static int other;
    EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &other)));
    EXPECT_EQ(LastError(), "invalid type tag");
}

TEST_F(SquirrelApiTest, SuspendOutsideScriptIsRefused) {
    // Called straight from the host, the native has no script frame to suspend.
    sq_newclosure(v, [](HSQUIRRELVM vm) -> SQInteger { return sq_suspendvm(vm); }, 0);
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
    EXPECT_EQ(LastError(), "cannot suspend through native calls/metamethods");
    // The VM is idle after the failed call, so there is nothing to wake.
    EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse)));
    EXPECT_EQ(LastError(), "cannot resume a vm that is not running any code");
}

TEST_F(SquirrelApiTest, ThreadsShareRootTable) {
    // The new thread is also pushed onto v's stack as a value.
    HSQUIRRELVM t = sq_newthread(v, 256);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(sq_gettype(v, -1), OT_THREAD);
    sq_pushroottable(v);
    sq_pushroottable(t);
    HSQOBJECT a, b;
    sq_getstackobj(v, -1, &a);
    sq_getstackobj(t, -1, &b);
    // Both root tables point to the same table object, so globals set through one thread are seen
    // by the other.
    EXPECT_EQ(a._unVal.pTable, b._unVal.pTable);
    EXPECT_EQ(sq_getvmstate(t), SQ_VMSTATE_IDLE);
}

TEST_F(SquirrelApiTest, StackInfosOfNativeFrame) {
    sq_newclosure(v, [](HSQUIRRELVM vm) -> SQInteger {
        SQStackInfos si;
        // Level 0 is the running native itself.
        if (SQ_FAILED(sq_stackinfos(vm, 0, &si))) return sq_throwerror(vm, "no frame");
        if (std::string(si.source) != "NATIVE" || std::string(si.funcname) != "probe" || si.line != -1) {
            return sq_throwerror(vm, "bad infos");
        }
        // Called from the host, the native has no caller frame, so level 1 must fail.
        if (SQ_SUCCEEDED(sq_stackinfos(vm, 1, &si))) return sq_throwerror(vm, "too deep");
        return 0;
    }, 0);
    sq_setnativeclosurename(v, -1, "probe");
    sq_pushroottable(v);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse))) << LastError();
}

TEST_F(SquirrelApiTest, ToStringOfValues) {
    struct Case {
        int kind;
        const char *expected;
    };
    // Floats are expected in a six-significant-digit form: one third prints as 0.333333 and 1e6 as
    // 1e+06.
    for (const Case &c : {Case{0, "42"}, Case{1, "0.333333"}, Case{2, "true"}, Case{3, "1e+06"}}) {
        switch (c.kind) {
        case 0: sq_pushinteger(v, 42); break;
        case 1: sq_pushfloat(v, 1.0f / 3.0f); break;
        case 2: sq_pushbool(v, SQTrue); break;
        default: sq_pushfloat(v, 1e6f); break;
        }
        sq_tostring(v, -1);
        EXPECT_EQ(TopString(), c.expected);
        // sq_tostring pushes the converted string, so both it and the original value are popped.
        sq_pop(v, 2);
    }
}

// The text of a string as C code reads it from an offset ends at the first zero byte at or after it. What was
// measured is kept with the string: the offsets are asked walking forward, backward and jumping about, each
// walk twice, and after each string was freed and one like it made in its place, every answer stays right.
TEST_F(SquirrelApiTest, StringTextFromAnOffsetEndsAtTheNextZeroByte) {
    const std::string strings[] = {
        "",
        "abcd",
        std::string("\0bcd", 4),
        std::string("ab\0d", 4),
        std::string("abc\0", 4),
        std::string("a\0c\0", 4),
        std::string("ab\0cde\0\0fgh", 11),
        std::string("\0\0\0", 3),
        std::string("abc\0defghij", 11),
    };
    for (const std::string &bytes : strings) {
        const auto size = static_cast<SQInteger>(bytes.size());
        std::vector<SQInteger> forward, backward, jumping;
        // Offset `size` itself is valid and must give an empty text.
        for (SQInteger i = 0; i <= size; ++i) {
            forward.push_back(i);
            backward.push_back(size - i);
            // For size 4, the offsets run 0, 2, 4, 1, 3.
            jumping.push_back(i * 7 % (size + 1));  // every offset once: no size + 1 here is a multiple of 7
        }
        for (const auto *order : {&forward, &backward, &jumping}) {
            sq_pushstring(v, bytes.data(), size);
            for (int walk = 0; walk < 2; ++walk) {
                for (SQInteger from : *order) {
                    SCOPED_TRACE(std::to_string(from) + " in a string of " + std::to_string(size));
                    const SQChar *text = nullptr;
                    SQInteger textlen = -1;
                    ASSERT_TRUE(SQ_SUCCEEDED(sq_getstringtext(v, -1, from, &text, &textlen)));
                    const size_t zero = bytes.find('\0', static_cast<size_t>(from));
                    // For "ab\0cde\0\0fgh": from 3 the first zero is at 6, giving length 3; from 7
                    // the zero is at 7, giving 0; from 9 there is none, giving 11 - 9 = 2.
                    EXPECT_EQ(textlen, (zero == std::string::npos ? size : static_cast<SQInteger>(zero)) - from);
                    // The pointer must address the whole string's bytes from the offset on,
                    // including those after zeros, not a copy cut at the zero.
                    EXPECT_EQ(std::string(text, static_cast<size_t>(size - from)), bytes.substr(static_cast<size_t>(from)));
                }
            }
            // One below the start and one past the end are both refused, while `size` itself is
            // accepted above.
            for (SQInteger outside : {SQInteger{-1}, size + 1}) {
                const SQChar *text = nullptr;
                SQInteger textlen = -1;
                EXPECT_TRUE(SQ_FAILED(sq_getstringtext(v, -1, outside, &text, &textlen)));
                EXPECT_EQ(LastError(), "the offset is outside the string");
            }
            sq_pop(v, 1);
        }
    }
    sq_pushinteger(v, 4);
    const SQChar *text = nullptr;
    SQInteger textlen = -1;
    // A value that is not a string is refused.
    EXPECT_TRUE(SQ_FAILED(sq_getstringtext(v, -1, 0, &text, &textlen)));
    sq_pop(v, 1);
}

}  // namespace
